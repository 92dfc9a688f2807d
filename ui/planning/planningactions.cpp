/*
 * Puts recurring entries and budgets into the main window and keeps what they show in step with
 * the ledger. The constructor wires the menu actions, a panel, a chart tab and the report
 * callback; after that, signals from the connection, the statistics page and the day watch lead to
 * checkDue(), watchBudgets() and refreshPanel(). Category assignments have to reach m_budgetStore
 * through readCategories() before the budgets are summed. The first watchBudgets() call runs
 * silently to fill m_said, and later calls compare against that record.
 */
#include "planningactions.h"

#include "budgetchart.h"
#include "budgetpanel.h"
#include "budgetsdialog.h"
#include "daywatch.h"
#include "dueentriesdialog.h"
#include "recurringdialog.h"

#include "store/accounts/accountbook.h"
#include "store/planning/budgets.h"
#include "store/planning/recurring.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "ui/charts/chartspage.h"
#include "ui/pages/statisticspage.h"

#include <QComboBox>
#include <QDateTime>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// Blocks in a nested event loop until the dialog closes. Timers and signals still arrive
// meanwhile, which is why checkDue() guards itself with m_checking.
int runDialog(QDialog &dialog) { return dialog.exec(); }

} // namespace

PlanningActions::PlanningActions(const LedgerParts &parts, QMenu *menu, std::function<QDateTime()> now)
    : QObject(parts.window), m_parts(parts), m_now(std::move(now)), m_today([this] { return m_now().date(); }),
      m_entries(std::make_unique<RecurringEntries>(*parts.connection)),
      m_budgetStore(std::make_unique<Budgets>(*parts.connection)), m_menu(menu)
{
    m_menu->addSeparator();
    m_due = m_menu->addAction(tr("到期的定期记录…"));
    m_due->setObjectName(QStringLiteral("DueEntriesAction"));
    m_templates = m_menu->addAction(tr("定期记录…"));
    m_templates->setObjectName(QStringLiteral("RecurringAction"));
    m_budgets = m_menu->addAction(tr("预算…"));
    m_budgets->setObjectName(QStringLiteral("BudgetsAction"));
    connect(m_due, &QAction::triggered, this, [this] { checkDue(true); });
    connect(m_templates, &QAction::triggered, this, [this] {
        // Has to come before the dialog is built: RecurringDialog creates its account field only
        // if the entries have an account book at that moment.
        m_entries->useAccounts(accountsInUse());
        RecurringDialog dialog(*m_entries, m_today(), m_parts.window);
        runDialog(dialog);
        refreshPanel();
        // A template just saved may already have periods due, so they are offered at once instead
        // of at the next midnight.
        checkDue();
    });
    connect(m_budgets, &QAction::triggered, this, [this] {
        BudgetsDialog dialog(*m_budgetStore, m_today(), readCategories(), m_parts.window);
        runDialog(dialog);
        refreshPanel();
        // Records the marks as they stand after the edit without speaking, so a limit lowered in
        // the dialog is not announced as if an entry had crossed it.
        watchBudgets(false);
    });

    m_panel = new BudgetPanel(*parts.connection, *m_budgetStore);
    parts.statisticsPage->addPanel(m_panel, tr("预算"), 0);
    connect(parts.statisticsPage->monthButton(), &QPushButton::clicked, this, &PlanningActions::refreshPanel);
    connect(parts.statisticsPage, &StatisticsPage::periodsChanged, this, &PlanningActions::refreshPanel);
    // The chart of the year and the report's budgets, only for a ledger
    // that has them.
    BudgetChart *chart = nullptr;
    // Without planning, chart stays null, and the handler below tests for that before using it.
    if (usable()) {
        chart = new BudgetChart(*m_budgetStore, parts.chartsPage->yearField());
        parts.chartsPage->addChartTab(chart, tr("预算"));
        parts.chartsPage->setReportSections([this](int year, int month) { return reportSections(year, month); });
    }
    connect(parts.connection, &LedgerConnection::changed, this, [this, chart](const QStringList &tables) {
        if (!usable())
            return;
        // Categories are read before the budgets are looked at, so that the marks and the panel
        // are worked out with the new assignments.
        if (tables.contains(QStringLiteral("category")) || tables.contains(QStringLiteral("item_category")))
            readCategories();
        if (tables.contains(QStringLiteral("expen")))
            watchBudgets(true);
        refreshPanel();
        // A hidden chart is left alone here, which spares summing a year that nobody is looking
        // at.
        if (chart && chart->isVisible())
            chart->redraw();
    });
    connect(parts.connection, &LedgerConnection::changedElsewhere, this, [this] { refreshPanel(); });

    if (!usable()) {
        for (QAction *action : {m_due, m_templates, m_budgets}) {
            action->setEnabled(false);
            action->setToolTip(tr("这个账本现在不能使用定期记录和预算（见状态栏的说明）。"));
        }
        // QMenu shows no tool tips by default; without this the reason set on the disabled actions
        // would stay unseen.
        m_menu->setToolTipsVisible(true);
        QTabWidget *panels = m_parts.statisticsPage->panels();
        // The panel's tab is hidden, not removed, so m_panel stays valid for panel(). Returning
        // here also leaves m_dayWatch null and starts no due check.
        panels->setTabVisible(panels->indexOf(m_panel), false);
        return;
    }
    // The order matters: assignments first, then the silent baseline in m_said, then the display.
    readCategories();
    watchBudgets(false);
    refreshPanel();
    // At every midnight while the window runs: that day's periods.
    m_dayWatch = new DayWatch(m_now, this);
    connect(m_dayWatch, &DayWatch::dayBegun, this, [this] { checkDue(); });
    // After the window is up: the due periods of every day since the last run.
    QTimer::singleShot(0, this, [this] { checkDue(); });
}

// Defined here because the header only forward-declares RecurringEntries and Budgets, and
// unique_ptr needs the complete types to delete them.
PlanningActions::~PlanningActions() = default;

// Asked anew at each use instead of being stored, because the answer depends on whether the
// connection is open now. A null schema counts as not usable.
bool PlanningActions::usable() const
{
    return m_parts.schema && m_parts.schema->available("planning") && m_parts.connection->isOpen();
}

// Most callers want the side effect, handing the category items to m_budgetStore; the returned
// paths serve BudgetsDialog. If the part is unavailable or the read fails, the list is empty and
// the items set earlier stay in place.
QList<QPair<qint64, QString>> PlanningActions::readCategories()
{
    if (!m_parts.schema || !m_parts.schema->available("categories"))
        return {};
    try {
        Budgets::LedgerCategories categories = Budgets::readCategories(*m_parts.connection);
        m_budgetStore->setCategoryItems(categories.items);
        return categories.paths;
    } catch (const LedgerError &) {
        return {}; // the categories' own windows say why
    }
}

AccountBook *PlanningActions::accountsInUse() const
{
    return m_parts.schema && m_parts.schema->available("accounts") ? m_parts.accounts : nullptr;
}

// Collects the periods due up to today and lets the user confirm them in a modal dialog. A read
// error goes to the status bar whether or not sayWhenNone is set.
void PlanningActions::checkDue(bool sayWhenNone)
{
    if (!usable() || m_checking)
        return;
    // While the dialog is open, midnight can call this again; the flag makes that call return
    // instead of stacking a second dialog on the first.
    m_checking = true;
    m_entries->useAccounts(accountsInUse());
    try {
        const QList<DuePeriod> due = m_entries->due(m_today());
        if (due.isEmpty()) {
            if (sayWhenNone)
                m_parts.window->statusBar()->showMessage(tr("现在没有到期的定期记录。"), 10000);
        } else {
            DueEntriesDialog dialog(*m_entries, due, m_parts.window);
            if (runDialog(dialog) == QDialog::Accepted)
                m_parts.window->statusBar()->showMessage(DueEntriesDialog::summary(dialog.outcome()), 15000);
        }
    } catch (const LedgerError &e) {
        m_parts.window->statusBar()->showMessage(tr("定期记录读不出来：%1").arg(e.message()), 15000);
    }
    m_checking = false;
}

void PlanningActions::refreshPanel()
{
    if (!usable())
        return;
    const QDate today = m_today();
    bool yearOk = false, monthOk = false;
    int year = m_parts.statisticsPage->monthYearField()->currentText().toInt(&yearOk);
    int month = m_parts.statisticsPage->monthField()->currentText().toInt(&monthOk);
    // If either field is unreadable or the month is outside 1 to 12, both values are replaced, so
    // a chosen year is not combined with today's month.
    if (!yearOk || !monthOk || month < 1 || month > 12) {
        year = today.year();
        month = today.month();
    }
    m_panel->showMonth(year, month, today);
}

// Gives one section, with a note in place of rows when the period has no budget, or an empty list
// while planning is not usable. For example, (2027, 0) asks the store for month 12 of 2027 and
// titles the result as the year's.
QList<LedgerReport::Section> PlanningActions::reportSections(int year, int month)
{
    if (!usable())
        return {};
    LedgerReport::Section section;
    section.header = {tr("预算"), tr("额度"), tr("已花"), tr("剩余"), tr("已用")};
    // A year's report: each budget as it stands at the year's end.
    const QList<BudgetLine> lines = m_budgetStore->month(year, month == 0 ? 12 : month);
    section.title = month == 0 ? tr("%1 年的预算（到 12 月）").arg(year) : tr("%1 年 %2 月的预算").arg(year).arg(month);
    for (const BudgetLine &line : lines)
        section.rows.append({line.name + (line.budget.span == Budget::Span::Year ? tr("（全年）") : QString()),
                             Money::toText(line.limit), Money::toText(line.spent), Money::toText(line.left()),
                             tr("%1%").arg(line.percent())});
    if (lines.isEmpty())
        section.note = tr("这一期没有预算。");
    return {section};
}

// Compares this month's budgets with the highest mark recorded for each and, if speak is set,
// reports those that rose. The record lives in memory, so it starts afresh with each run.
void PlanningActions::watchBudgets(bool speak)
{
    const QDate today = m_today();
    QList<BudgetLine> lines;
    try {
        lines = m_budgetStore->month(today.year(), today.month());
    } catch (const LedgerError &) {
        return; // the panel says why
    }
    QStringList words;
    for (const BudgetLine &line : lines) {
        // The month is part of the key, so a new month starts without a mark: budget 7 in January
        // 2027 is "7/202701".
        const QString key = QStringLiteral("%1/%2").arg(line.budget.id).arg(today.year() * 100 + today.month());
        const int mark = line.percent() >= 100 ? 100 : line.percent() >= 80 ? 80 : 0;
        // -1 means not looked at yet. That first look is recorded but not spoken, so budgets
        // already past a mark at start stay quiet.
        const int said = m_said.value(key, -1);
        // The record does not fall. From 75 % (mark 0), reaching 85 % speaks and stores 80, 90 %
        // is silent, and 100 % speaks and stores 100; dropping to 70 % and rising again stays
        // silent.
        m_said[key] = std::max(mark, said);
        if (!speak || said < 0 || mark <= said)
            continue;
        words << (mark == 100 ? tr("预算“%1”已超出：额度 %2，已花 %3。")
                                    .arg(line.name, Money::toText(line.limit), Money::toText(line.spent))
                              : tr("预算“%1”已用去 %2%（额度 %3，剩余 %4）。")
                                    .arg(line.name)
                                    .arg(line.percent())
                                    .arg(Money::toText(line.limit), Money::toText(line.left())));
    }
    if (!words.isEmpty())
        m_parts.window->statusBar()->showMessage(words.join(QLatin1Char(' ')), 20000);
}
