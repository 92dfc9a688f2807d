#pragma once

#include "store/values/rowstore.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LedgerConnection;

// Every entry of the ledger, income and expense, as a search reads them: a
// copy taken at one moment (read()), never changed afterwards, so that a
// search may run on another thread while the window goes on. The lists of
// the pages cannot serve: a page that shows one month holds only that
// month, and its rows change while they are typed.
//
// Each entry keeps its amount in units of Money, its day (0 when the date
// is missing or unreadable) and its item and remark with the Latin letters
// folded to lower case, one after the other in one block of bytes, so that
// a text search is one pass of memmem() over that block.
class SearchSnapshot {
public:
    enum class AmountState : std::uint8_t { Missing, Readable, Unreadable };

    struct Entry {
        std::int64_t key = 0;   // the row's id in its table
        std::int64_t units = 0; // when amountState is Readable
        std::int32_t day = 0;   // SearchQuery::dayKey(), 0 when none
        std::int32_t row = 0;   // the row in its part's store
        std::uint32_t textStart = 0;
        std::uint32_t itemSize = 0;   // the item's bytes from textStart
        std::uint32_t remarkSize = 0; // then the remark's
        std::uint16_t part = 0;       // the part of the rows read that holds it
        bool income = false;
        AmountState amountState = AmountState::Missing;
    };

    // The rows are read in parts (SnapshotReader), each a store of five
    // columns (id, amount, date, item, remark) of one table.
    class Builder {
    public:
        Builder();
        // Takes one part's rows; the entries are added in its order.
        void add(RowStore rows, bool income);
        std::shared_ptr<const SearchSnapshot> finish();

    private:
        std::shared_ptr<SearchSnapshot> m_snapshot;
    };

    // Reads both tables whole (id, amount, date, item, remark), in the order
    // of their ids, income first, at once (SnapshotReader reads in parts).
    // Throws LedgerError as a list's read does.
    static std::shared_ptr<const SearchSnapshot> read(LedgerConnection &connection);

    const std::vector<Entry> &entries() const { return m_entries; }
    // The folded texts of every entry, one after the other.
    std::string_view foldedText() const { return m_folded; }

    // The texts of an entry as stored: the amount's canonical text (or the
    // stored text when unreadable), the date, the item and the remark.
    QString amountText(const Entry &entry) const;
    QString dateText(const Entry &entry) const;
    QString itemText(const Entry &entry) const;
    QString remarkText(const Entry &entry) const;
    // The stored bytes of the date, item or remark, for sorting.
    std::string_view storedBytes(const Entry &entry, int column) const;

    enum Column { KeyColumn = 0, AmountColumn = 1, DateColumn = 2, ItemColumn = 3, RemarkColumn = 4 };

private:
    void add(const RowStore &rows, bool income, std::uint16_t part);
    const RowStore &rowsOf(const Entry &entry) const { return m_parts[entry.part]; }

    std::vector<RowStore> m_parts;
    std::vector<Entry> m_entries;
    std::string m_folded;
};
