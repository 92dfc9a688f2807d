#pragma once

#include <QIcon>
#include <QObject>
#include <QVector>

// The main window's five 16 x 16 pictures, by index:
// 0 green plus (income), 1 pie chart (statistics), 2 red minus (expense),
// 3 wrench and screwdriver, 4 green arrow curving back (cancel).
class ImageList : public QObject {
    Q_OBJECT
public:
    enum Index { Income = 0, Statistics = 1, Expense = 2, Tools = 3, Cancel = 4 };

    explicit ImageList(QObject *parent = nullptr);

    int count() const { return int(m_icons.size()); }
    QIcon icon(int index) const { return m_icons.value(index); }

private:
    QVector<QIcon> m_icons;
};
