#pragma once

#include "store/values/rowstore.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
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
// folded to lower case, one after the other in one block of bytes per part
// read, so that a text search is one pass of memmem() over each block.
// When the ledger's accounts are in use, the snapshot also holds the
// family's accounts and each entry the account it belongs to (an entry
// that entry_account does not name, or names an account that is gone,
// belongs to the default one). When the ledger's categories are in use,
// it holds the category trees too, and for each entry the category its
// item text is filed under in its kind (未分类 when none).
// Nothing of it is ever moved as it grows (a part at a time, its entries in
// a deque): growing never copies what was read before, which would hold
// the window for the copy of tens of megabytes.
class SearchSnapshot {
public:
    enum class AmountState : std::uint8_t { Missing, Readable, Unreadable };

    struct Entry {
        std::int64_t key = 0;         // the row's id in its table
        std::int64_t units = 0;       // when amountState is Readable
        std::int32_t day = 0;         // SearchQuery::dayKey(), 0 when none
        std::uint32_t textStart = 0;  // in its part's block (foldedText(part))
        std::uint32_t itemSize = 0;   // the item's bytes from textStart
        std::uint32_t remarkSize = 0; // then the remark's
        std::uint16_t row = 0;        // the row in its part's store (MaxPartRows)
        std::uint16_t part = 0;       // the part of the rows read that holds it
        std::uint16_t account = 0;    // its index in accounts(); 0, the default, when none are in use
        bool income = false;
        AmountState amountState = AmountState::Missing;
    };
    // The most rows one part may hold (Builder::add).
    static constexpr int MaxPartRows = 65535;

    // One of the family's accounts, as the search offers it.
    struct Account {
        std::int64_t id = 0;
        QString name;
        bool operator==(const Account &) const = default;
    };
    // A category of either tree, as the search offers it: in tree order
    // (parents before their children), income's tree first.
    struct Category {
        std::int64_t id = 0;
        std::optional<std::int64_t> parent;
        bool income = false;
        QString path; // "餐饮 › 外卖"
        bool operator==(const Category &) const = default;
    };
    // The index in categories() + 1 of an item text's category; 0 for 未分类.
    static constexpr std::uint16_t Unfiled = 0;
    // An entry that entry_account puts into an account, by its id.
    struct EntryAccount {
        std::int64_t entry = 0;
        std::int64_t account = 0;
    };

    // The rows are read in parts (SnapshotReader), each a store of five
    // columns (id, amount, date, item, remark) of one table.
    class Builder {
    public:
        Builder();
        // The family's accounts, the default first: before the first add().
        void setAccounts(std::vector<Account> accounts);
        // The categories (tree order) and the filing of the item texts of
        // each kind under them (by id): before the first add().
        void setCategories(std::vector<Category> categories, const QHash<QString, std::int64_t> &incomeFilings,
                           const QHash<QString, std::int64_t> &expenseFilings);
        // Takes one part's rows (at most MaxPartRows); the entries are added
        // in its order. `accounts` names the account of those of its entries
        // that are not in the default one, sorted by entry; an account not
        // among setAccounts() counts as the default.
        void add(RowStore rows, bool income, const std::vector<EntryAccount> &accounts = {});
        std::shared_ptr<const SearchSnapshot> finish();

    private:
        std::shared_ptr<SearchSnapshot> m_snapshot;
    };

    // Reads both tables whole (id, amount, date, item, remark), in the order
    // of their ids, income first, at once (SnapshotReader reads in parts),
    // with the entries' accounts when `withAccounts` (the ledger's accounts
    // part is available). Throws LedgerError as a list's read does.
    static std::shared_ptr<const SearchSnapshot> read(LedgerConnection &connection, bool withAccounts = false,
                                                      bool withCategories = false);

    // The family's accounts, the default first, then by id; empty when the
    // accounts were not read (not in use: every entry is the default's).
    const std::vector<Account> &accounts() const { return m_accounts; }
    // The index in accounts() of the account with this id.
    std::optional<std::uint16_t> accountIndex(std::int64_t id) const;
    // The name of an entry's account; empty when the accounts were not read.
    QString accountName(const Entry &entry) const;

    // Whether the categories were read (in use); categories() may still be
    // empty (every item under 未分类).
    bool hasCategories() const { return m_hasCategories; }
    const std::vector<Category> &categories() const { return m_categories; }
    std::optional<std::size_t> categoryIndex(std::int64_t id) const;
    // The category of an entry: Unfiled, or its index in categories() + 1.
    std::uint16_t categoryOf(const Entry &entry) const
    {
        return m_hasCategories ? m_partCategories[entry.part][entry.row] : Unfiled;
    }
    // For each value of categoryOf(), whether it is the category with this
    // id or under it (nothing: 未分类 alone).
    std::vector<char> categoriesWithin(std::optional<std::int64_t> category) const;

    using Entries = std::deque<Entry>;
    const Entries &entries() const { return m_entries; }
    // The parts read, each a run of entries() from partFirst(part), and the
    // folded texts of its entries, one after the other.
    int partCount() const { return int(m_folded.size()); }
    std::uint32_t partFirst(int part) const { return m_partFirst[std::size_t(part)]; }
    std::string_view foldedText(int part) const { return m_folded[std::size_t(part)]; }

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
    void add(const RowStore &rows, bool income, std::uint16_t part, const std::vector<EntryAccount> &accounts);
    const RowStore &rowsOf(const Entry &entry) const { return m_parts[entry.part]; }

    std::vector<Account> m_accounts;
    QHash<std::int64_t, std::uint16_t> m_accountIndex;
    bool m_hasCategories = false;
    std::vector<Category> m_categories;
    QHash<QByteArray, std::uint16_t> m_incomeFiling, m_expenseFiling; // item text → categoryOf()
    // categoryOf() of each row of each part: two bytes an entry, kept
    // beside the entries (which have no room left).
    std::vector<std::vector<std::uint16_t>> m_partCategories;
    std::vector<RowStore> m_parts;
    Entries m_entries;
    std::vector<std::string> m_folded;
    std::vector<std::uint32_t> m_partFirst;
};
