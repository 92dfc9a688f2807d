#pragma once

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <functional>

// Ends a benchmark the moment the program opens an error box (the
// standard error report's critical box): `fail` receives its text. A run
// that met an error measured something else.
inline void failOnErrorBoxes(std::function<void(const QString &message)> fail)
{
    struct Watch : QObject {
        std::function<void(const QString &)> fail;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show)
                if (auto *box = qobject_cast<QMessageBox *>(watched); box && box->icon() == QMessageBox::Critical)
                    fail(box->text());
            return false;
        }
    };
    auto *watch = new Watch;
    watch->fail = std::move(fail);
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}
