/*
 * Builds the in-memory copy of the ledger that searches run over, and answers questions about its
 * entries. The accounts and category filings go into the Builder first, because each part of rows
 * is resolved against them as it is added. For every row, the private add() works out key,
 * account, amount, day and category, and appends the folded item and remark to the part's text
 * block. The rows themselves are kept too, so the text accessors return the stored spelling rather
 * than the folded one.
 */
#include "searchsnapshot.h"

#include "searchquery.h"
#include "snapshotreader.h"
#include "store/values/money.h"
#include "store/values/storedvalue.h"

namespace {

// Changes A-Z one byte for one byte, so the folded text is as long as the original. add() relies
// on this when it takes itemSize and remarkSize from the unfolded text.
void appendFolded(std::string &to, std::string_view text)
{
    const std::size_t start = to.size();
    to.append(text);
    // Starts at the appended text: the bytes before it are already folded, and going over them
    // again for each entry would make a part's cost grow with the square of its size.
    for (std::size_t i = start; i < to.size(); ++i)
        if (to[i] >= 'A' && to[i] <= 'Z')
            to[i] = char(to[i] - 'A' + 'a');
}

QString cellText(const CellView &cell)
{
    QByteArray scratch;
    const std::string_view bytes = StoredValue::text(cell, scratch);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

static_assert(sizeof(SearchSnapshot::Entry) <= 40, "a million entries are held in memory: keep an entry small");
// Entry::row has 16 bits, so a part as large as the reader makes must still fit.
static_assert(SnapshotReader::PartRows <= SearchSnapshot::MaxPartRows);

std::shared_ptr<const SearchSnapshot> SearchSnapshot::read(LedgerConnection &connection, bool withAccounts,
                                                           bool withCategories)
{
    SnapshotReader reader(connection, withAccounts, withCategories);
    while (!reader.readSome()) {}
    return reader.take();
}

SearchSnapshot::Builder::Builder() : m_snapshot(std::make_shared<SearchSnapshot>()) {}

void SearchSnapshot::Builder::setAccounts(std::vector<Account> accounts)
{
    // An entry's account is kept in 16 bits; a ledger has a few dozen.
    if (accounts.size() > 65535)
        accounts.resize(65535);
    // The index is filled from `accounts` before the vector is moved away. An account's position
    // is the number its entries carry, so the default must come first to get 0.
    m_snapshot->m_accountIndex.clear();
    for (std::size_t i = 0; i < accounts.size(); ++i)
        m_snapshot->m_accountIndex.insert(accounts[i].id, std::uint16_t(i));
    m_snapshot->m_accounts = std::move(accounts);
}

void SearchSnapshot::Builder::setCategories(std::vector<Category> categories,
                                            const QHash<QString, std::int64_t> &incomeFilings,
                                            const QHash<QString, std::int64_t> &expenseFilings)
{
    SearchSnapshot &s = *m_snapshot;
    // One less than for accounts, since the value kept is the index plus 1 and 0 means Unfiled.
    // The last index, 65533, becomes 65534 and still fits in 16 bits.
    if (categories.size() > 65534)
        categories.resize(65534);
    s.m_categories = std::move(categories);
    s.m_hasCategories = true;
    QHash<std::int64_t, std::uint16_t> byId;
    for (std::size_t i = 0; i < s.m_categories.size(); ++i)
        byId.insert(s.m_categories[i].id, std::uint16_t(i + 1));
    const auto fill = [&](const QHash<QString, std::int64_t> &filings, QHash<QByteArray, std::uint16_t> &into,
                          bool income) {
        into.clear();
        for (auto it = filings.begin(); it != filings.end(); ++it) {
            // A filing under an id that is not in the list gets Unfiled and is not inserted. The
            // lookup in add() falls back to the same value, so both cases read alike.
            const std::uint16_t value = byId.value(it.value(), Unfiled);
            // Only a category of the entry's own tree holds it.
            if (value != Unfiled && s.m_categories[value - 1].income == income)
                into.insert(it.key().toUtf8(), value);
        }
    };
    fill(incomeFilings, s.m_incomeFiling, true);
    fill(expenseFilings, s.m_expenseFiling, false);
}

// The part number is taken before the push, so it equals the rows' index in m_parts. The rows are
// moved in first and then read from their final place.
void SearchSnapshot::Builder::add(RowStore rows, bool income, const std::vector<EntryAccount> &accounts)
{
    Q_ASSERT(rows.rowCount() <= MaxPartRows);
    const auto part = std::uint16_t(m_snapshot->m_parts.size());
    m_snapshot->m_parts.push_back(std::move(rows));
    m_snapshot->add(m_snapshot->m_parts.back(), income, part, accounts);
}

// Hands the snapshot over as const and starts an empty one, so later calls on the Builder cannot
// reach what was given out. Accounts and categories have to be set again for the new one.
std::shared_ptr<const SearchSnapshot> SearchSnapshot::Builder::finish()
{
    std::shared_ptr<const SearchSnapshot> done = std::move(m_snapshot);
    m_snapshot = std::make_shared<SearchSnapshot>();
    return done;
}

std::optional<std::uint16_t> SearchSnapshot::accountIndex(std::int64_t id) const
{
    const auto it = m_accountIndex.constFind(id);
    if (it == m_accountIndex.constEnd())
        return std::nullopt;
    return *it;
}

// Returns the plain index, without the 1 that categoryOf() adds.
std::optional<std::size_t> SearchSnapshot::categoryIndex(std::int64_t id) const
{
    for (std::size_t i = 0; i < m_categories.size(); ++i)
        if (m_categories[i].id == id)
            return i;
    return std::nullopt;
}

std::vector<char> SearchSnapshot::categoriesWithin(std::optional<std::int64_t> category) const
{
    // Slot 0 stands for Unfiled. With categories 5, 7 (parent 5) and 9 (no parent), asking for 5
    // gives 0, 1, 1, 0: 7 is marked because its parent's slot already is. An id not in the list
    // marks nothing.
    std::vector<char> within(m_categories.size() + 1, 0);
    if (!category) {
        within[Unfiled] = 1;
        return within;
    }
    // Parents come before their children: one pass.
    QHash<std::int64_t, std::size_t> indexOf;
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        const Category &c = m_categories[i];
        indexOf.insert(c.id, i);
        const auto parent = c.parent ? indexOf.constFind(*c.parent) : indexOf.constEnd();
        within[i + 1] = c.id == *category || (parent != indexOf.constEnd() && within[*parent + 1]);
    }
    return within;
}

QString SearchSnapshot::accountName(const Entry &entry) const
{
    return entry.account < m_accounts.size() ? m_accounts[entry.account].name : QString();
}

void SearchSnapshot::add(const RowStore &rows, bool income, std::uint16_t part,
                         const std::vector<EntryAccount> &accounts)
{
    // The accounts of the part's entries are sorted by entry, as its rows
    // are by id: one step through them per entry.
    auto nextAccount = accounts.begin();
    std::vector<std::uint16_t> *categories = nullptr;
    if (m_hasCategories) {
        // Every part gets its row of values, even when nothing is filed, because categoryOf()
        // indexes by part and row without checking.
        m_partCategories.emplace_back(std::size_t(rows.rowCount()), Unfiled);
        categories = &m_partCategories.back();
    }
    const QHash<QByteArray, std::uint16_t> &filing = income ? m_incomeFiling : m_expenseFiling;
    m_partFirst.push_back(std::uint32_t(m_entries.size()));
    m_folded.emplace_back();
    std::string &folded = m_folded.back();
    for (int row = 0; row < rows.rowCount(); ++row) {
        Entry entry;
        entry.income = income;
        entry.part = part;
        entry.row = std::uint16_t(row);
        const CellView key = rows.cell(row, KeyColumn);
        entry.key = key.type == CellView::Integer
                        ? key.integer()
                        : QByteArray(key.bytes.data(), qsizetype(key.bytes.size())).toLongLong();
        // The position only moves forward, so both lists must ascend. With entries 3, 5, 9 and one
        // account row for 5, it waits at 3, matches at 5 and runs to the end at 9.
        while (nextAccount != accounts.end() && nextAccount->entry < entry.key)
            ++nextAccount;
        if (nextAccount != accounts.end() && nextAccount->entry == entry.key)
            entry.account = accountIndex(nextAccount->account).value_or(0);
        const StoredValue::Amount amount = StoredValue::amount(rows.cell(row, AmountColumn));
        if (amount.units) {
            entry.amountState = AmountState::Readable;
            entry.units = *amount.units;
        } else {
            entry.amountState = amount.null ? AmountState::Missing : AmountState::Unreadable;
        }
        const CellView date = rows.cell(row, DateColumn);
        // "2025-03-07" becomes 20250307. A date cell that is not text, or whose text does not read
        // as a day, leaves 0.
        if (date.type == CellView::Text)
            entry.day = SearchQuery::storedDayKey(date.bytes).value_or(0);
        QByteArray scratch;
        // Taken before the item is appended. If the block holds 10 bytes and the item is "Taxi"
        // with remark "Home", textStart is 10, the remark begins at 14 and the next entry at 18. A
        // null text adds no bytes and its size stays 0.
        entry.textStart = std::uint32_t(folded.size());
        const CellView item = rows.cell(row, ItemColumn);
        if (!item.isNull()) {
            const std::string_view text = StoredValue::text(item, scratch);
            appendFolded(folded, text);
            entry.itemSize = std::uint32_t(text.size());
            // The filing is looked up by the stored bytes, not the folded ones, so texts that
            // differ in case are different keys. fromRawData() avoids a copy, which is fine for a
            // key used only during the lookup.
            if (categories && !filing.isEmpty())
                (*categories)[std::size_t(row)] =
                    filing.value(QByteArray::fromRawData(text.data(), qsizetype(text.size())), Unfiled);
        }
        const CellView remark = rows.cell(row, RemarkColumn);
        if (!remark.isNull()) {
            const std::string_view text = StoredValue::text(remark, scratch);
            appendFolded(folded, text);
            entry.remarkSize = std::uint32_t(text.size());
        }
        m_entries.push_back(entry);
    }
}

QString SearchSnapshot::amountText(const Entry &entry) const
{
    if (entry.amountState == AmountState::Readable)
        return Money::toText(entry.units);
    return cellText(rowsOf(entry).cell(entry.row, AmountColumn));
}

QString SearchSnapshot::dateText(const Entry &entry) const
{
    return cellText(rowsOf(entry).cell(entry.row, DateColumn));
}

QString SearchSnapshot::itemText(const Entry &entry) const
{
    return cellText(rowsOf(entry).cell(entry.row, ItemColumn));
}

QString SearchSnapshot::remarkText(const Entry &entry) const
{
    return cellText(rowsOf(entry).cell(entry.row, RemarkColumn));
}

// A cell that is neither text nor blob gives an empty view. The view points into the snapshot's
// rows, so the caller must keep the snapshot alive while using it.
std::string_view SearchSnapshot::storedBytes(const Entry &entry, int column) const
{
    const CellView cell = rowsOf(entry).cell(entry.row, column);
    return cell.type == CellView::Text || cell.type == CellView::Blob ? cell.bytes : std::string_view();
}
