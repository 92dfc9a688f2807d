#pragma once

#include <QDate>
#include <QHash>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

// Every account's movements summed by day, with running totals, so that a
// balance on any date is a binary search rather than a pass over the
// entries. Built by AccountBook in one pass over gain, expen and the
// transfers, and kept true entry by entry afterwards: it holds each
// entry's account, day and amount as counted, so that a changed entry is
// taken out as it was counted and put in as it is now, exactly (whole
// units, no rounding), without reading the others again.
class BalanceIndex {
public:
    // The two tables of entries, by their sign: gain (money in), expen.
    enum Table { Income = 0, Expense = 1 };
    // An entry as the balances count it.
    struct Entry {
        qint64 account = 0;
        QDate day;        // invalid: a date that cannot be read (counted, in no balance)
        qint64 units = 0; // as stored, positive for both tables; 0 when unreadable
    };

    // Puts the entry in as it is now, taking out what was counted for its
    // key before; without `now` the entry is gone and only taken out.
    void setEntry(Table table, qint64 id, const std::optional<Entry> &now);
    // Replaces every transfer: each takes `units` from one account and gives
    // them to the other on its day.
    struct Transfer {
        qint64 from = 0;
        qint64 to = 0;
        QDate day;
        qint64 units = 0;
    };
    void setTransfers(const std::vector<Transfer> &transfers);

    // The sum of the account's movements on days up to and including `day`.
    __int128 upTo(qint64 account, const QDate &day) const;
    // The account's first day with a movement (invalid when none).
    QDate firstDay(qint64 account) const;
    // How many of its entries have no readable date.
    qint64 undated(qint64 account) const { return m_undated.value(account); }

private:
    struct Kept {
        qint64 id;
        qint64 account;
        qint64 julian; // NoDay: undated
        qint64 units;  // signed as it moves the account's balance
    };
    static constexpr qint64 NoDay = std::numeric_limits<qint64>::min();
    void count(qint64 account, qint64 julian, __int128 units, int sign);
    struct Day {
        qint64 julian;
        __int128 total; // the running total up to the end of this day
    };
    // Each account's movements by day (Julian day -> sum) and how many
    // counted on each, so that a day with nothing left goes away.
    struct Days {
        std::map<qint64, std::pair<__int128, qint64>> sums;
        mutable std::vector<Day> running; // made from `sums` when asked, empty while stale
        mutable bool stale = true;
    };
    const std::vector<Day> &runningOf(qint64 account) const;

    // Each table's entries by key, sorted by it: new keys come at the end.
    std::vector<Kept> m_entries[2];
    std::vector<Transfer> m_transfers;
    QHash<qint64, Days> m_days;
    QHash<qint64, qint64> m_undated;
};
