#pragma once

#include <QDate>
#include <QList>

class LedgerConnection;

// The current month as it stands and as it will end: what has been entered
// so far, what the recurring entries still due this month will add (those
// come due already and not yet confirmed, and those still to come up to the
// month's last day), and the surplus that leaves.
struct MonthAhead {
    int year = 0;
    int month = 0;
    __int128 incomeEntered = 0;
    __int128 expenseEntered = 0;
    __int128 incomeDue = 0;
    __int128 expenseDue = 0;
    int periodsDue = 0;
    // Due periods of templates whose amount is asked each time: not in the
    // figures above.
    int amountsAsked = 0;
    __int128 surplus() const { return incomeEntered + incomeDue - expenseEntered - expenseDue; }

    // Reads the month of `today` from the ledger (its part "planning").
    // Throws LedgerError.
    static MonthAhead of(LedgerConnection &connection, QDate today);
};
