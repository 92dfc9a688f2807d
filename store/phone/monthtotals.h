#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// The month totals of the ledger's tables as the statistics statements
// give them, kept between two changes so that a phone's request does not
// read a whole table for each: a total is good until its table changes, and
// a change made here is added in exactly (the totals are whole units of
// money, as the statements sum them), so that it need not be read again.
// Nothing here reads the ledger: PhoneLedger does, and tells.
class MonthTotals {
public:
    // The total kept for that month of the table, in units (nullopt inside
    // for a month with no amount); nothing when it has to be read.
    std::optional<std::optional<std::int64_t>> find(const QString &table, int year, int month) const;
    void keep(const QString &table, int year, int month, std::optional<std::int64_t> units);
    // An amount of `units` was added to that month of the table: a kept
    // total takes it.
    void add(const QString &table, int year, int month, std::int64_t units);
    // The table changed in a way not told here: its totals are read again.
    void forget(const QString &table);
    void forgetAll() { m_totals.clear(); }

private:
    static constexpr int MaxKept = 64; // months; a phone looks at a few

    struct Key {
        QString table;
        int year, month;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.table, key.year, key.month); }
    QHash<Key, std::optional<std::int64_t>> m_totals;
};
