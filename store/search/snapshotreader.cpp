#include "snapshotreader.h"

#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/storeinternal.h"

#include <QHash>

namespace {

// The columns by the tables' own names; both back ends take LIMIT.
QString partSql(int table)
{
    static const QString sql[2] = {
        QStringLiteral("select id, 本次进帐, 进帐时间, 进帐人, 备注 from gain where id > :a order by id limit %1")
            .arg(SnapshotReader::PartRows),
        QStringLiteral("select id, 消费金额, 消费日期, 消费者, 备注 from expen where id > :a order by id limit %1")
            .arg(SnapshotReader::PartRows),
    };
    return sql[table];
}

qint64 keyOf(const CellView &cell)
{
    if (cell.type == CellView::Integer)
        return cell.integer();
    return QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size())).toLongLong();
}

} // namespace

SnapshotReader::SnapshotReader(LedgerConnection &connection) : m_connection(connection) {}

bool SnapshotReader::readSome()
{
    if (isDone())
        return true;
    LedgerBackend &backend = StoreInternal::backend(m_connection);
    std::vector<LedgerBackend::Field> fields;
    RowStore rows(5);
    backend.read(partSql(m_table), {{QStringLiteral("a"), QString::number(m_lastKey)}}, fields, rows);
    const int count = rows.rowCount();
    if (count > 0) {
        m_lastKey = keyOf(rows.cell(count - 1, SearchSnapshot::KeyColumn));
        m_read += count;
        m_builder.add(std::move(rows), m_table == 0);
    }
    if (count < PartRows) {
        ++m_table;
        m_lastKey = FirstKey;
    }
    return isDone();
}

std::shared_ptr<const SearchSnapshot> SnapshotReader::take() { return m_builder.finish(); }
