/*
 * Asks once, when the window is first shown, whether to go on with a ledger that holds foreign
 * objects. The event filter waits for the show event and queues the check, which reads the
 * connection's list and closes the window if the user declines.
 */
#include "foreignobjectsnotice.h"

#include "programname.h"
#include "store/sqlite/foreignobjects.h"
#include "store/sqlite/ledgerconnection.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

// Continue (true) or not.
bool ask(QWidget *window, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, programName(), text, QMessageBox::NoButton, window);
    box.setTextFormat(Qt::PlainText);
    QPushButton *go = box.addButton(QStringLiteral("继续使用"), QMessageBox::AcceptRole);
    QPushButton *stop = box.addButton(QStringLiteral("退出"), QMessageBox::RejectRole);
    // Enter and Escape both answer 退出, so going on takes a deliberate choice.
    box.setDefaultButton(stop);
    box.setEscapeButton(stop);
    box.exec();
    return box.clickedButton() == go;
}

} // namespace

ForeignObjectsNotice::ForeignObjectsNotice(QWidget *window, LedgerConnection *connection)
    : QObject(window), m_window(window), m_connection(connection)
{
    setObjectName(QStringLiteral("ForeignObjectsNotice"));
    window->installEventFilter(this);
}

bool ForeignObjectsNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // Removed at the first show, so hiding and showing the window again does not repeat the
        // question.
        m_window->removeEventFilter(this);
        // After the window has painted, so that the question has its window.
        QTimer::singleShot(0, this, [this] {
            // Read only when the timer fires, so the connection must still exist then.
            const std::vector<ForeignObject> &objects = m_connection->foreignObjects();
            if (objects.empty())
                return;
            const QString text = ForeignObjects::warning(objects, QStringLiteral("“%1”").arg(m_connection->filePath()))
                                 + QStringLiteral("\n\n要继续使用这个账本吗？");
            if (!ask(m_window, text))
                m_window->close();
        });
    }
    // The show event is only observed and goes on to the window.
    return QObject::eventFilter(watched, event);
}
