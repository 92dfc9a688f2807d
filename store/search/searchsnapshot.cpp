#include "searchsnapshot.h"

#include "searchquery.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/money.h"
#include "store/values/storedvalue.h"

namespace {

// The entries of a table, read as the lists read theirs. The column names
// are the tables' own.
void readTable(LedgerBackend &backend, const char *sql, RowStore &rows)
{
    std::vector<LedgerBackend::Field> fields;
    backend.read(QString::fromUtf8(sql), {}, fields, rows);
}

void appendFolded(std::string &to, std::string_view text)
{
    const std::size_t start = to.size();
    to.append(text);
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

std::shared_ptr<const SearchSnapshot> SearchSnapshot::read(LedgerConnection &connection)
{
    LedgerBackend &backend = StoreInternal::backend(connection);
    RowStore income(5), expense(5);
    readTable(backend, "select id, 本次进帐, 进帐时间, 进帐人, 备注 from gain order by id", income);
    readTable(backend, "select id, 消费金额, 消费日期, 消费者, 备注 from expen order by id", expense);
    return fromRows(std::move(income), std::move(expense));
}

std::shared_ptr<const SearchSnapshot> SearchSnapshot::fromRows(RowStore income, RowStore expense)
{
    auto snapshot = std::make_shared<SearchSnapshot>();
    snapshot->m_income = std::move(income);
    snapshot->m_expense = std::move(expense);
    snapshot->m_entries.reserve(std::size_t(snapshot->m_income.rowCount() + snapshot->m_expense.rowCount()));
    snapshot->add(snapshot->m_income, true);
    snapshot->add(snapshot->m_expense, false);
    return snapshot;
}

void SearchSnapshot::add(const RowStore &rows, bool income)
{
    for (int row = 0; row < rows.rowCount(); ++row) {
        Entry entry;
        entry.income = income;
        entry.row = row;
        const CellView key = rows.cell(row, KeyColumn);
        entry.key = key.type == CellView::Integer
                        ? key.integer()
                        : QByteArray(key.bytes.data(), qsizetype(key.bytes.size())).toLongLong();
        const StoredValue::Amount amount = StoredValue::amount(rows.cell(row, AmountColumn));
        if (amount.units) {
            entry.amountState = AmountState::Readable;
            entry.units = *amount.units;
        } else {
            entry.amountState = amount.null ? AmountState::Missing : AmountState::Unreadable;
        }
        const CellView date = rows.cell(row, DateColumn);
        if (date.type == CellView::Text)
            entry.day = SearchQuery::storedDayKey(date.bytes).value_or(0);
        QByteArray scratch;
        entry.textStart = std::uint32_t(m_folded.size());
        const CellView item = rows.cell(row, ItemColumn);
        if (!item.isNull()) {
            const std::string_view text = StoredValue::text(item, scratch);
            appendFolded(m_folded, text);
            entry.itemSize = std::uint32_t(text.size());
        }
        const CellView remark = rows.cell(row, RemarkColumn);
        if (!remark.isNull()) {
            const std::string_view text = StoredValue::text(remark, scratch);
            appendFolded(m_folded, text);
            entry.remarkSize = std::uint32_t(text.size());
        }
        m_entries.push_back(entry);
    }
}

QString SearchSnapshot::amountText(const Entry &entry) const
{
    if (entry.amountState == AmountState::Readable)
        return Money::toText(entry.units);
    const RowStore &rows = entry.income ? m_income : m_expense;
    return cellText(rows.cell(entry.row, AmountColumn));
}

QString SearchSnapshot::dateText(const Entry &entry) const
{
    return cellText((entry.income ? m_income : m_expense).cell(entry.row, DateColumn));
}

QString SearchSnapshot::itemText(const Entry &entry) const
{
    return cellText((entry.income ? m_income : m_expense).cell(entry.row, ItemColumn));
}

QString SearchSnapshot::remarkText(const Entry &entry) const
{
    return cellText((entry.income ? m_income : m_expense).cell(entry.row, RemarkColumn));
}

std::string_view SearchSnapshot::storedBytes(const Entry &entry, int column) const
{
    const CellView cell = (entry.income ? m_income : m_expense).cell(entry.row, column);
    return cell.type == CellView::Text || cell.type == CellView::Blob ? cell.bytes : std::string_view();
}
