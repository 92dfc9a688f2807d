/*
 * Sends synthetic key and input method events to a widget; retype() selects the old text and hands
 * the new one to type().
 */
#include "typing.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

namespace Typing {

void type(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QApplication::sendEvent(widget, &commit);
        }
    }
}

void retype(QLineEdit *edit, const QString &text)
{
    // The first character typed replaces the selection; an empty text types none, hence the
    // Delete.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        type(edit, text);
}

} // namespace Typing
