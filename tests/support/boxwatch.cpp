/*
 * Polls for the active modal message box from a timer, which keeps firing inside the box's own
 * event loop while the test waits in exec(). Each box found is recorded in the parallel lists and
 * then closed, so that it is not recorded again on the next tick.
 */
#include "boxwatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>

BoxWatch::BoxWatch(const QString &press) : m_press(press)
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->text();
        titles << box->windowTitle();
        details << box->detailedText();
        plain << (box->textFormat() == Qt::PlainText);
        QStringList captions;
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            captions << b->text();
            if (!m_press.isEmpty() && b->text() == m_press)
                chosen = b;
        }
        buttons << captions;
        // To look at a box as a user sees it: LEDGORA_BOX_SCREENSHOTS=folder.
        const QString folder = qEnvironmentVariable("LEDGORA_BOX_SCREENSHOTS");
        // The box's text is already in the list, so the first picture is box-1.png.
        if (!folder.isEmpty())
            box->grab().save(QStringLiteral("%1/box-%2.png").arg(folder).arg(texts.size()));
        // Without the wanted caption the escape button is used, then the first button; a box with
        // no buttons is rejected.
        if (!chosen)
            chosen = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
        if (chosen)
            chosen->click();
        else
            box->reject();
    });
    m_timer.start();
}
