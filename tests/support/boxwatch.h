#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

// Watches for modal message boxes while it lives: takes what each one shows
// and closes it (with the button captioned `press`, when it has one, else
// with its escape button), so that tests meet the real box as a user does.
// With LEDGORA_BOX_SCREENSHOTS set to a folder, each box is saved there as a
// picture.
class BoxWatch {
public:
    explicit BoxWatch(const QString &press = QString());

    QStringList texts;          // main texts, in order
    QStringList titles;         // window titles, in step
    QStringList details;        // detailed texts, in step
    QList<bool> plain;          // whether each main text was shown as plain text
    QList<QStringList> buttons; // the captions each box offered

private:
    QTimer m_timer;
    QString m_press;
};
