/*
 * Turns the connection's lost and reconnected signals into a status bar notice that stays without
 * a timeout until it is withdrawn.
 */
#include "serverstatus.h"

#include "store/sqlite/ledgerconnection.h"

#include <QStatusBar>

ServerStatus::ServerStatus(LedgerConnection *connection, QStatusBar *statusBar, QObject *parent)
    : QObject(parent), m_statusBar(statusBar)
{
    connect(connection, &LedgerConnection::serverLost, this, [this] {
        if (m_statusBar)
            m_statusBar->showMessage(lostMessage());
    });
    connect(connection, &LedgerConnection::serverReconnected, this, [this] {
        // Another message may have replaced the notice meanwhile, so only the notice itself is
        // cleared.
        if (m_statusBar && m_statusBar->currentMessage() == lostMessage())
            m_statusBar->clearMessage();
    });
}

QString ServerStatus::lostMessage()
{
    return QStringLiteral("与共享账本的连接断开了，正在重新连接……正在输入的内容会保留，连上以后再保存。");
}
