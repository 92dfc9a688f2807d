/*
 * Reloads the lists whose tables were changed elsewhere and shows in the status bar when the
 * server connection is lost. A change reaches onChanged(), which calls reload() for each open list
 * of a named table; a list being edited goes into m_waiting instead, and its later return to
 * Browse triggers the reload.
 */
#include "serverfollow.h"

#include "dataset.h"
#include "errorreport.h"
#include "ledgerconnection.h"

#include <QStatusBar>

ServerFollow::ServerFollow(LedgerConnection *connection, const QList<QPair<QString, Dataset *>> &lists,
                           QStatusBar *statusBar, QObject *parent)
    : QObject(parent), m_lists(lists), m_statusBar(statusBar)
{
    connect(connection, &LedgerConnection::changedElsewhere, this, &ServerFollow::onChanged);
    for (const auto &[table, list] : m_lists) {
        Dataset *dataset = list;
        // On the next pass of the event loop: whoever posted may still be
        // moving the current row.
        connect(
            dataset, &Dataset::stateChanged, this,
            [this, dataset](Dataset::State state) {
                // The state is the one at the time of the signal; isEditing() asks again now,
                // since a new edit may have begun before this queued call ran.
                if (state == Dataset::State::Browse && m_waiting.contains(dataset) && !dataset->isEditing())
                    reload(dataset);
            },
            Qt::QueuedConnection);
    }
    connect(connection, &LedgerConnection::serverLost, this, [this] {
        if (m_statusBar)
            m_statusBar->showMessage(lostMessage());
    });
    connect(connection, &LedgerConnection::serverReconnected, this, [this] {
        // Clears only its own text, so a message shown since then by something else stays.
        if (m_statusBar && m_statusBar->currentMessage() == lostMessage())
            m_statusBar->clearMessage();
    });
}

QString ServerFollow::lostMessage()
{
    return QStringLiteral("与共享账本的连接断开了，正在重新连接……正在输入的内容会保留，连上以后再保存。");
}

void ServerFollow::onChanged(const QStringList &tables)
{
    for (const auto &[table, list] : m_lists)
        if (tables.contains(table) && list->isActive())
            reload(list);
}

void ServerFollow::reload(Dataset *list)
{
    if (list->isEditing()) {
        m_waiting.insert(list);
        return;
    }
    // Removed before reopening, so that state changes caused by the reload do not start another
    // one.
    m_waiting.remove(list);
    const int key = list->keyField();
    const int row = list->currentRow();
    const CellView current = key >= 0 && row >= 0 ? list->cell(row, key) : CellView();
    const bool hadKey = current.type == CellView::Integer;
    const qint64 currentKey = hadKey ? current.integer() : 0;
    ErrorReport::guard([&] {
        list->close();
        list->open();
        // Fallback when the entry is gone or has no integer key: the same row number, cut to the
        // last row. Row 9 of a list that now has 8 entries becomes 7; an empty list gives -1 and
        // sets no row.
        int at = std::min(row, list->recordCount() - 1);
        if (hadKey)
            for (int r = 0; r < list->recordCount(); ++r) {
                const CellView k = list->cell(r, list->keyField());
                if (k.type == CellView::Integer && k.integer() == currentKey) {
                    at = r;
                    break;
                }
            }
        if (at >= 0)
            list->setCurrentRow(at);
    });
}
