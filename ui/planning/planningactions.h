#pragma once

#include "ui/charts/ledgerreport.h"
#include "ui/common/ledgerparts.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class AccountBook;
class BudgetPanel;
class Budgets;
class DayWatch;
class QAction;
class QDialog;
class QMenu;
class RecurringEntries;

// The month planned, in the window: three items at the end of the menu it is
// given (到期的定期记录…, 定期记录…, 预算…), the due recurring entries listed at start and again at every
// midnight while the program runs, the budget panel on the statistics page
// (the month of its month fields, after its 确定, and after every change),
// the 图表 page's tab of budgets against spending over the year, the
// budgets of the period in the printed report,
// and the status bar's word, once per budget and month, when an entry takes
// a budget of this month past 80 % and past 100 %.
//
// Works only when the ledger's part "planning" is available
// (parts.schema); otherwise the menu's items are disabled and say why. With
// the part "accounts" available too, a template names the account its
// entries go into (parts.accounts).
// `now` is the window's clock: today's date, and the time the midnight
// check waits for (DayWatch); tests pass their own.
class PlanningActions : public QObject {
    Q_OBJECT
public:
    PlanningActions(const LedgerParts &parts, QMenu *menu, std::function<QDateTime()> now);
    ~PlanningActions() override;

    QMenu *menu() const { return m_menu; }
    QAction *dueAction() const { return m_due; }
    QAction *templatesAction() const { return m_templates; }
    QAction *budgetsAction() const { return m_budgets; }
    BudgetPanel *panel() const { return m_panel; }
    // What waits for midnight while the window runs (null when the ledger
    // cannot plan).
    DayWatch *dayWatch() const { return m_dayWatch; }

    // Lists the due periods for confirmation when there are any (the start
    // and midnight do this; so does 到期的定期记录…, which also says when
    // there are none).
    void checkDue(bool sayWhenNone = false);
    // Shows the budgets of the statistics page's chosen month.
    void refreshPanel();
    // The report's table of the budgets of a month (or of a year, month 0:
    // as they stand at its end). Throws LedgerError.
    QList<LedgerReport::Section> reportSections(int year, int month);

private:
    bool usable() const;
    void watchBudgets(bool speak);
    // The accounts while the ledger has them in use, else null.
    AccountBook *accountsInUse() const;
    // Budgets by category, when the ledger has categories (its part
    // "categories"): reads them and hands them to the budgets; returns each
    // expense category's id and path.
    QList<QPair<qint64, QString>> readCategories();

    LedgerParts m_parts;
    std::function<QDateTime()> m_now;
    std::function<QDate()> m_today; // the date of m_now
    std::unique_ptr<RecurringEntries> m_entries;
    std::unique_ptr<Budgets> m_budgetStore;
    QMenu *m_menu = nullptr;
    QAction *m_due = nullptr;
    QAction *m_templates = nullptr;
    QAction *m_budgets = nullptr;
    BudgetPanel *m_panel = nullptr;
    DayWatch *m_dayWatch = nullptr;
    bool m_checking = false;
    // Per budget and month ("id/202701"): the highest mark said (0, 80, 100).
    QHash<QString, int> m_said;
};
