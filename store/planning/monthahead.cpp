/*
 * Forecasts the month of `today` by putting two readings side by side: the sums of what is already
 * entered, and the amounts of the recurring periods that fall in the month and have no standing
 * record yet.
 */
#include "monthahead.h"

#include "monthsums.h"
#include "recurring.h"

#include "store/sqlite/storeinternal.h"

MonthAhead MonthAhead::of(LedgerConnection &connection, QDate today)
{
    MonthAhead ahead;
    ahead.year = today.year();
    ahead.month = today.month();
    const MonthSums::Totals totals = MonthSums::ofMonth(StoreInternal::backend(connection), ahead.year, ahead.month);
    ahead.incomeEntered = totals.income;
    ahead.expenseEntered = totals.expense;
    const QDate first(ahead.year, ahead.month, 1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    // Periods left open from earlier months fall before `first` and are not counted.
    for (const DuePeriod &due : RecurringEntries(connection).dueBetween(first, last)) {
        ++ahead.periodsDue;
        if (!due.entry.amount) {
            ++ahead.amountsAsked;
            continue;
        }
        (due.entry.kind == RecurringTemplate::Kind::Income ? ahead.incomeDue : ahead.expenseDue) += *due.entry.amount;
    }
    return ahead;
}
