#pragma once

#include <QDate>
#include <QHash>

#include <cstdint>
#include <vector>

// Every account's movements summed by day, with running totals, so that a
// balance on any date is a binary search rather than a pass over the
// entries. Built by AccountBook in one pass over gain, expen and the
// transfers; AccountBook drops it whenever the ledger changes.
class BalanceIndex {
public:
    // Adds `units` (positive: money in) to the account on the day.
    void add(qint64 account, const QDate &day, __int128 units);
    // An entry whose date cannot be read: counted, and left out of every
    // balance (it belongs to no day).
    void addUndated(qint64 account) { ++m_undated[account]; }
    // Sorts the days and makes the running totals; add() is done.
    void finish();

    // The sum of the account's movements on days up to and including `day`.
    __int128 upTo(qint64 account, const QDate &day) const;
    // The account's first day with a movement (invalid when none).
    QDate firstDay(qint64 account) const;
    // How many of its entries have no readable date.
    qint64 undated(qint64 account) const { return m_undated.value(account); }

private:
    struct Day {
        qint64 julian;
        __int128 total; // after finish(): the running total up to this day
    };
    QHash<qint64, std::vector<Day>> m_days;
    QHash<qint64, qint64> m_undated;
};
