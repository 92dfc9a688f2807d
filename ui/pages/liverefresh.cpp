#include "liverefresh.h"

#include "statisticspage.h"
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "ui/common/errorreport.h"
#include "ui/common/ledgerparts.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <optional>

LiveRefresh::LiveRefresh(const LedgerParts &parts, QObject *parent)
    : QObject(parent), m_connection(parts.connection), m_statistics(parts.statisticsPage)
{
    LedgerConnection *connection = parts.connection;
    if (parts.incomeList)
        m_lists.append({QStringLiteral("gain"), parts.incomeList});
    if (parts.expenseList)
        m_lists.append({QStringLiteral("expen"), parts.expenseList});
    // A look costs one PRAGMA; while a dialog or a pop-up is open the
    // window waits for the user, and the lists are left as they are until
    // it closes.
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
        if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            m_connection->lookForChangesElsewhere();
    });
    poll->start(PollInterval);
    connect(connection->history(), &LedgerHistory::applied, this, &LiveRefresh::onApplied);
    connect(connection, &LedgerConnection::rewritten, this, &LiveRefresh::onRewritten);
    // Another program's change: which rows it touched is not told, so each
    // list of the table is read again.
    connect(connection, &LedgerConnection::changedElsewhere, this, &LiveRefresh::onRewritten);
    for (const auto &[table, list] : m_lists) {
        Dataset *dataset = list;
        // Once the entry is saved or thrown away, on the next pass of the
        // event loop: whoever posted may still be moving the current row.
        connect(
            dataset, &Dataset::stateChanged, this,
            [this, dataset](Dataset::State state) {
                if (state != Dataset::State::Browse || dataset->isEditing())
                    return;
                if (m_reloading.contains(dataset))
                    reloadList(dataset);
                else if (m_waiting.contains(dataset))
                    refreshList(dataset);
            },
            Qt::QueuedConnection);
        // A list opened anew reads everything; older keys mean nothing to it.
        connect(dataset, &Dataset::reset, this, [this, dataset] {
            m_waiting.remove(dataset);
            m_reloading.remove(dataset);
        });
    }

    if (!m_statistics)
        return;
    StatisticsPage *page = m_statistics;
    m_boxes = {
        {page->overallButton(), {}, &StatisticsPage::overallTotals, {}, false},
        {page->monthButton(), {page->monthYearField(), page->monthField()}, &StatisticsPage::monthTotals, {}, false},
        {page->yearButton(), {page->yearField()}, &StatisticsPage::yearTotals, {}, false}};
    for (int b = 0; b < m_boxes.size(); ++b) {
        // Connected after the page's own handler: the texts are those the press used.
        connect(m_boxes[b].button, &QPushButton::clicked, this, [this, b] {
            Box &box = m_boxes[b];
            box.lastTexts.clear();
            for (const QComboBox *field : box.fields)
                box.lastTexts << field->currentText();
            box.pressed = true;
        });
    }
    m_statistics->installEventFilter(this);
    // After the lists: on the next pass, when the connection announces it.
    connect(connection, &LedgerConnection::changed, this, [this] {
        m_statisticsStale = true;
        if (m_statistics->isVisible())
            refreshStatistics();
    });
}

bool LiveRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statistics && event->type() == QEvent::Show && m_statisticsStale)
        refreshStatistics();
    return QObject::eventFilter(watched, event);
}

void LiveRefresh::onApplied(const QHash<QString, QList<qint64>> &rows)
{
    for (const auto &[table, list] : m_lists) {
        const QList<qint64> keys = rows.value(table);
        if (keys.isEmpty() || !list->isActive())
            continue;
        if (keys.size() > ManyRows) {
            onRewritten({table});
            continue;
        }
        QList<qint64> &waiting = m_waiting[list];
        for (qint64 k : keys)
            if (!waiting.contains(k))
                waiting << k;
        refreshList(list);
    }
}

void LiveRefresh::onRewritten(const QStringList &tables)
{
    for (const auto &[table, list] : m_lists) {
        if (!tables.contains(table) || !list->isActive())
            continue;
        if (list->isEditing())
            m_reloading.insert(list);
        else
            reloadList(list);
    }
}

void LiveRefresh::reloadList(Dataset *list)
{
    m_reloading.remove(list);
    m_waiting.remove(list);
    const int row = list->currentRow();
    const int keyField = list->keyField();
    std::optional<qint64> key;
    if (row >= 0 && keyField >= 0 && list->cell(row, keyField).type == CellView::Integer)
        key = list->cell(row, keyField).integer();
    // A failed reading is reported; the list is closed then, as after a
    // failed "显示".
    ErrorReport::guard([&] {
        list->close();
        list->open();
        int at = -1;
        for (int r = 0, n = list->recordCount(); key && r < n && at < 0; ++r)
            if (list->cell(r, keyField).type == CellView::Integer && list->cell(r, keyField).integer() == *key)
                at = r;
        if (at < 0 && row >= 0)
            at = std::min(row, list->recordCount() - 1);
        if (at >= 0)
            list->setCurrentRow(at);
    });
}

void LiveRefresh::refreshList(Dataset *list)
{
    const QList<qint64> keys = m_waiting.value(list);
    bool done = false;
    ErrorReport::guard([&] { done = list->refreshRows(keys); });
    // A refresh that failed is reported; the list stays as it was until the
    // next "显示".
    if (done || !list->isEditing())
        m_waiting.remove(list);
}

void LiveRefresh::refreshStatistics()
{
    m_statisticsStale = false;
    for (const Box &box : m_boxes) {
        if (!box.pressed)
            continue;
        // Run with the texts of the last press; what the user has typed
        // into the fields since stays there.
        QStringList typed;
        for (const QComboBox *field : box.fields)
            typed << field->currentText();
        auto setTexts = [&](const QStringList &texts) {
            for (int i = 0; i < box.fields.size(); ++i) {
                const QSignalBlocker blocker(box.fields[i]);
                box.fields[i]->setCurrentText(texts.value(i));
            }
        };
        setTexts(box.lastTexts);
        try {
            (m_statistics->*box.totals)();
        } catch (const LedgerError &) {
            // Texts the last press could not use either; its report was shown then.
        }
        setTexts(typed);
    }
}
