/*
 * Reads the ledger into a SearchSnapshot in steps, so that the caller can do other work between
 * them. Each readSome() runs one step: first the accounts and categories if asked for, then one
 * part of entries, going through the gain table and then the expen table. m_table and m_lastKey
 * remember where the next step resumes, and the builder collects the results until take() hands
 * them over.
 */
#include "snapshotreader.h"

#include "store/categories/categories.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/storedvalue.h"

#include <QHash>

namespace {

// The columns by the tables' own names; both back ends take LIMIT.
QString partSql(int table)
{
    // Each part resumes after the last id read instead of using an offset. The five columns must
    // stay in the order of SearchSnapshot::Column, by which the cells are fetched.
    static const QString sql[2] = {
        QStringLiteral("select id, 本次进帐, 进帐时间, 进帐人, 备注 from gain where id > :a order by id limit %1")
            .arg(SnapshotReader::PartRows),
        QStringLiteral("select id, 消费金额, 消费日期, 消费者, 备注 from expen where id > :a order by id limit %1")
            .arg(SnapshotReader::PartRows),
    };
    return sql[table];
}

// The accounts of one table's entries with ids in (:a, :b], by the primary
// key (entry_table, entry_id) of entry_account.
QString entryAccountSql(int table)
{
    static const QString sql[2] = {
        QStringLiteral("select entry_id, account from entry_account where entry_table = 'gain' and entry_id > :a "
                       "and entry_id <= :b order by entry_id"),
        QStringLiteral("select entry_id, account from entry_account where entry_table = 'expen' and entry_id > :a "
                       "and entry_id <= :b order by entry_id"),
    };
    return sql[table];
}

// Reads an id the way SearchSnapshot::add() does, so that the keys compared there agree. Text that
// is no number gives 0.
qint64 keyOf(const CellView &cell)
{
    if (cell.type == CellView::Integer)
        return cell.integer();
    return QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size())).toLongLong();
}

} // namespace

SnapshotReader::SnapshotReader(LedgerConnection &connection, bool withAccounts, bool withCategories)
    : m_connection(connection), m_withAccounts(withAccounts), m_withCategories(withCategories)
{
}

void SnapshotReader::readCategories()
{
    const Categories categories(m_connection);
    std::vector<SearchSnapshot::Category> all;
    // Income goes first and each tree keeps the order of its list, since setCategories() expects
    // tree order with parents before children.
    for (const Categories::Kind kind : {Categories::Kind::Income, Categories::Kind::Expense}) {
        const QList<Category> tree = categories.list(kind);
        for (const Category &c : tree)
            all.push_back({c.id, c.parent, kind == Categories::Kind::Income, Categories::pathOf(tree, c.id)});
    }
    QHash<QString, std::int64_t> income, expense;
    // Copied item by item because qint64 and std::int64_t can be different types of the same size,
    // which makes the two hashes different types as well.
    for (auto [kind, into] : {std::pair{Categories::Kind::Income, &income}, {Categories::Kind::Expense, &expense}}) {
        const QHash<QString, qint64> filings = categories.filings(kind);
        for (auto it = filings.begin(); it != filings.end(); ++it)
            into->insert(it.key(), it.value());
    }
    m_builder.setCategories(std::move(all), income, expense);
}

void SnapshotReader::readAccounts()
{
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    std::vector<LedgerBackend::Field> fields;
    RowStore rows(2);
    // The default first (another program may have cleared the mark: then
    // the first account stands in for it, as AccountBook has it).
    backend.read(QStringLiteral("select id, name from account order by is_default desc, id"), {}, fields, rows);
    std::vector<SearchSnapshot::Account> accounts;
    accounts.reserve(std::size_t(rows.rowCount()));
    for (int row = 0; row < rows.rowCount(); ++row) {
        QByteArray scratch;
        const CellView name = rows.cell(row, 1);
        // A null name becomes an empty text, and the account stays in the list so that its entries
        // still find it.
        const std::string_view text = name.isNull() ? std::string_view() : StoredValue::text(name, scratch);
        accounts.push_back({keyOf(rows.cell(row, 0)), QString::fromUtf8(text.data(), qsizetype(text.size()))});
    }
    m_builder.setAccounts(std::move(accounts));
}

// Uses m_table, so it has to run before readSome() moves on to the next table.
std::vector<SearchSnapshot::EntryAccount> SnapshotReader::entryAccounts(qint64 after, qint64 last) const
{
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    std::vector<LedgerBackend::Field> fields;
    RowStore rows(2);
    backend.read(entryAccountSql(m_table),
                 {{QStringLiteral("a"), QString::number(after)}, {QStringLiteral("b"), QString::number(last)}}, fields,
                 rows);
    std::vector<SearchSnapshot::EntryAccount> accounts;
    accounts.reserve(std::size_t(rows.rowCount()));
    for (int row = 0; row < rows.rowCount(); ++row)
        accounts.push_back({keyOf(rows.cell(row, 0)), keyOf(rows.cell(row, 1))});
    return accounts;
}

bool SnapshotReader::readSome()
{
    if (isDone())
        return true;
    // The accounts and the categories in a step of their own, so that no
    // step holds the window longer than a part of entries does.
    if (!m_ownTablesRead && (m_withAccounts || m_withCategories)) {
        // Both must reach the builder before the first part, which is resolved against them as it
        // is added. The step returns false because no entries have been read yet.
        if (m_withAccounts)
            readAccounts();
        if (m_withCategories)
            readCategories();
        m_ownTablesRead = true;
        return false;
    }
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    std::vector<LedgerBackend::Field> fields;
    RowStore rows(5);
    backend.read(partSql(m_table), {{QStringLiteral("a"), QString::number(m_lastKey)}}, fields, rows);
    const int count = rows.rowCount();
    if (count > 0) {
        // Kept because m_lastKey is overwritten next: the part's accounts are those with ids above
        // `after` up to the new m_lastKey. The last row has the highest id, as the query sorts by
        // id.
        const qint64 after = m_lastKey;
        m_lastKey = keyOf(rows.cell(count - 1, SearchSnapshot::KeyColumn));
        m_read += count;
        m_builder.add(std::move(rows), m_table == 0,
                      m_withAccounts ? entryAccounts(after, m_lastKey) : std::vector<SearchSnapshot::EntryAccount>());
    }
    // A part that is not full ends its table. When the rows fill the last part exactly, one more
    // read returns none and ends it here.
    if (count < PartRows) {
        ++m_table;
        // Each table has ids of its own. Without the reset, the second table's rows with ids up to
        // the first one's last would be skipped.
        m_lastKey = FirstKey;
    }
    return isDone();
}

// Gives whatever has been added so far, so it is meant to follow a readSome() that returned true.
std::shared_ptr<const SearchSnapshot> SnapshotReader::take() { return m_builder.finish(); }
