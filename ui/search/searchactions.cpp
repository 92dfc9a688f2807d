/*
 * Joins the search window to the main window. Its menu items open the window empty-handed or with
 * a saved search, and an entry the window asks to open goes through showEntry(), which finds its
 * row on the income or expense page. The menu of saved searches is built from SearchMemory and
 * built again after each save or removal, so it holds no state of its own.
 */
#include "searchactions.h"

#include "searchmemory.h"
#include "searchwindow.h"
#include "store/accounts/accountbook.h"
#include "store/dataset/dataset.h"
#include "store/search/searchquery.h"
#include "ui/common/errorreport.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>

namespace {

// Looks through the rows one by one for the key and returns the first match, or -1 when the list
// is closed, has no key field or lacks the entry.
int rowOfKey(const Dataset &list, qint64 key)
{
    const int field = list.keyField();
    if (!list.isActive() || field < 0)
        return -1;
    for (int row = 0; row < list.recordCount(); ++row) {
        const CellView cell = list.cell(row, field);
        // An integer cell is compared directly; a key held as another type goes through value()
        // and is converted first.
        if (cell.type == CellView::Integer ? cell.integer() == key : list.value(row, field).toLongLong() == key)
            return row;
    }
    return -1;
}

} // namespace

SearchActions::SearchActions(const LedgerParts &parts, std::function<QDate()> today)
    : QObject(parts.window), m_parts(parts),
      m_window(new SearchWindow(parts.connection, parts.schema, std::move(today), parts.window))
{
    m_parts.editMenu->addSeparator();
    m_find = m_parts.editMenu->addAction(tr("查找(&F)…"));
    m_find->setObjectName(QStringLiteral("FindAction"));
    m_find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // From the search window too, and whatever has the focus.
    m_find->setShortcutContext(Qt::ApplicationShortcut);
    m_parts.window->addAction(m_find);
    m_saved = m_parts.editMenu->addMenu(tr("已保存的搜索(&V)"));
    m_saved->setObjectName(QStringLiteral("SavedSearchesMenu"));
    fillSaved();

    connect(m_find, &QAction::triggered, this, &SearchActions::openWindow);
    // The entries' accounts change without a change of gain or expen; the
    // accounts' first use makes them readable.
    if (parts.accounts)
        connect(parts.accounts, &AccountBook::changed, m_window, &SearchWindow::ledgerChanged);
    connect(m_window, &SearchWindow::savedChanged, this, &SearchActions::fillSaved);
    connect(m_window, &SearchWindow::openRequested, this,
            [this](bool income, qint64 key, const QString &date) { showEntry(income, key, date); });
}

void SearchActions::openWindow() { m_window->showSearch(); }

void SearchActions::fillSaved()
{
    m_saved->clear();
    const QList<SearchMemory::Saved> saved = SearchMemory::saved();
    for (const SearchMemory::Saved &s : saved) {
        QString label = s.name;
        // A single & in a menu text marks a shortcut letter, so it is doubled: "A&B" becomes
        // "A&&B" and is shown as A&B. replace() changes the string itself, hence the copy in
        // `label`.
        QAction *run = m_saved->addAction(label.replace(QLatin1Char('&'), QStringLiteral("&&")));
        run->setToolTip(s.form.summary());
        // Copied into the lambda, since `saved` is gone by the time the item is chosen.
        const SearchForm form = s.form;
        connect(run, &QAction::triggered, this, [this, form] { m_window->showSearch(form); });
    }
    if (!saved.isEmpty()) {
        m_saved->addSeparator();
        QMenu *forget = m_saved->addMenu(tr("删除已保存的搜索"));
        for (const SearchMemory::Saved &s : saved) {
            QString label = s.name;
            QAction *drop = forget->addAction(label.replace(QLatin1Char('&'), QStringLiteral("&&")));
            // The name as saved, not the label with its doubled &: forget() compares whole names.
            const QString name = s.name;
            connect(drop, &QAction::triggered, this, [this, name] {
                SearchMemory::forget(name);
                fillSaved();
            });
        }
    }
    m_saved->setEnabled(!saved.isEmpty());
    m_saved->setToolTipsVisible(true);
}

// Tries three times, each wider than the one before: the list as it stands, the month of the
// entry's date, then all entries. Only when the last also fails is the entry reported as gone.
bool SearchActions::showEntry(bool income, qint64 key, const QString &date)
{
    LedgerPage *page = income ? m_parts.incomePage : m_parts.expensePage;
    Dataset *list = income ? m_parts.incomeList : m_parts.expenseList;
    bool shown = false;
    ErrorReport::guard([&] {
        m_parts.pages->setCurrentWidget(page);
        int row = rowOfKey(*list, key);
        // A list that shows another month: its month, as 显示 shows it.
        const std::optional<int> day = SearchQuery::storedDayKey(date.toStdString());
        if (row < 0 && day) {
            // The day is one number: 20240315 / 10000 gives the year 2024, and 20240315 / 100 %
            // 100 gives the month 3.
            page->yearField()->setText(QString::number(*day / 10000));
            page->monthField()->setCurrentText(QString::number(*day / 100 % 100));
            page->showMonth();
            row = rowOfKey(*list, key);
        }
        // An entry without a readable date is in no month: every entry.
        if (row < 0) {
            page->showAll();
            row = rowOfKey(*list, key);
        }
        if (row < 0) {
            ErrorReport::show(tr("这条记录已不在账本里，可能已被删除。查找结果已按账本现在的内容更新。"));
            // Makes the search window read the ledger again, so that the missing entry leaves its
            // results.
            m_window->ledgerChanged();
            return;
        }
        list->setCurrentRow(row);
        // The move counts only if the list really stands on the row afterwards; the caller gets
        // this as the answer.
        shown = list->currentRow() == row;
        // A filter of the grid's header that hides the entry is taken off,
        // so that the entry is seen as well as current.
        GridModel *grid = page->grid()->model();
        // The grid must have its rows arranged before it is asked whether the entry is among them.
        // Filters are cleared only if it is not, so a filter that lets the entry through stays.
        grid->arrangeNow();
        if (shown && !grid->indexOfDatasetRow(row).isValid() && grid->hasFilters()) {
            grid->clearFilters();
            grid->arrangeNow();
        }
    });
    if (shown) {
        m_parts.window->raise();
        m_parts.window->activateWindow();
    }
    return shown;
}
