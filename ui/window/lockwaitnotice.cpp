#include "lockwaitnotice.h"

#include "store/sqlite/ledgerconnection.h"

#include <QApplication>
#include <QStatusBar>
#include <QTimer>

LockWaitNotice::LockWaitNotice(LedgerConnection *connection, QStatusBar *statusBar, QObject *parent)
    : QObject(parent), m_connection(connection), m_statusBar(statusBar)
{
    connect(connection, &LedgerConnection::waitingForLock, this, &LockWaitNotice::begin, Qt::DirectConnection);
}

LockWaitNotice::~LockWaitNotice() { end(); }

QString LockWaitNotice::message(int timeoutMs)
{
    return QStringLiteral("账本正被其他程序使用，正在等待它写完（最多 %1 秒）……").arg((timeoutMs + 999) / 1000);
}

void LockWaitNotice::begin()
{
    if (m_shown)
        return;
    m_shown = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The statement holds the event loop until it ends: paint the message
    // now and hand the cursor to the window system, without running any
    // other event (which could reach the ledger in the middle of a post).
    if (m_statusBar) {
        m_statusBar->showMessage(message(m_connection->busyTimeout()));
        m_statusBar->repaint();
    }
    QGuiApplication::sync();
    QTimer::singleShot(0, this, &LockWaitNotice::end);
}

void LockWaitNotice::end()
{
    if (!m_shown)
        return;
    m_shown = false;
    QApplication::restoreOverrideCursor();
    if (m_statusBar)
        m_statusBar->clearMessage();
}
