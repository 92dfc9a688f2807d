/*
 * Compares what an import wrote with what really happened in the ledger, so that side effects of
 * triggers or rules on its tables stop the import before it is committed. The constructor takes
 * the row counts and starts the watch, and wrote() and recorded() then collect the import's own
 * work. check() sets this against three things: the list of watched changes, the written rows read
 * back, and the tables' row counts. Each sees something the others may miss, and any difference
 * ends in one Conflict error, on which the caller's transaction must roll back.
 */
#include "importguard.h"

#include "importduplicates.h"
#include "store/messages/message.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// Both arrays are indexed by int(EntryKind), income first, and the columns stand in the order
// amount, date, item, remark. check() reads the result cells by that order, so neither may be
// rearranged alone.
const QByteArray EntryTables[2] = {"gain", "expen"};
const char *const EntryColumns[2][4] = {{"本次进帐", "进帐时间", "进帐人", "备注"},
                                        {"消费金额", "消费日期", "消费者", "备注"}};

// NULL and an empty text both give an empty string. The writer stores an empty item or remark as
// NULL, so such a cell still equals the row's text when check() compares them.
QString cellText(const RowStore &rows, int row, int column)
{
    const CellView c = rows.cell(row, column);
    if (c.type == CellView::Text)
        return QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size()));
    return c.isNull() ? QString() : c.toVariant().toString();
}

qint64 count(LedgerBackend &backend, const QByteArray &table)
{
    std::vector<LedgerBackend::Field> fields;
    RowStore rows;
    backend.read(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromUtf8(table)), {}, fields, rows);
    return cellText(rows, 0, 0).toLongLong();
}

} // namespace

ImportGuard::ImportGuard(LedgerBackend &backend, bool file) : m_backend(backend)
{
    // Views are passed over. With nothing else found m_objects stays empty, active() is false, and
    // the later calls return without any work.
    for (const ForeignObject &o : backend.foreignObjects())
        if (o.kind != ForeignObject::Kind::View)
            m_objects.push_back(o);
    if (m_objects.empty())
        return;
    // On a server other computers add and delete entries meanwhile: there
    // the history's record of this transaction tells its changes alone.
    std::vector<QByteArray> tables = {ImportDuplicates::RowTable, ImportDuplicates::OrderTable};
    if (file)
        tables.insert(tables.end(), std::begin(EntryTables), std::end(EntryTables));
    // A table that does not exist gets no count, and check() goes through the counted tables only.
    for (const QByteArray &t : tables)
        if (backend.hasTable(t))
            m_counts[t] = count(backend, t);
    backend.watchChanges();
}

void ImportGuard::wrote(EntryKind kind, qint64 key, const ImportRow &row)
{
    if (!active())
        return;
    // Only the address of the row is kept, so the plan's rows must neither move nor go away before
    // check() has run.
    m_written[int(kind)].insert(key, &row);
    // On a server the entry tables have no starting count, and this sum is then not looked at.
    ++m_added[EntryTables[int(kind)]];
}

// A record that replaces one of the same key leaves the number of rows as it was, which is why
// only new ones belong in the sum.
void ImportGuard::recorded(const char *table, qsizetype rows)
{
    if (active())
        m_added[table] += rows;
}

void ImportGuard::check()
{
    if (!active())
        return;
    QStringList names;
    for (const ForeignObject &o : m_objects)
        names << ForeignObjects::list({o});
    const QString culprits = names.join(LedgerMessages::text(MessageId::ListSeparator));
    // No value means that the changes cannot be told. That is refused as well, since the import
    // could not show that it left other rows alone.
    const std::optional<std::vector<LedgerBackend::RowChange>> changes = m_backend.watchedChanges();
    if (!changes)
        throw LedgerError(LedgerError::Kind::Conflict, Message{MessageId::ImportForeignUnwatched, {culprits}});

    // What happened to the entries, by kind: the rows this import wrote,
    // and others added, changed or deleted.
    struct Tally {
        int added = 0, changed = 0, deleted = 0;
        QSet<qint64> seen, ownChanged;
    } tally[2];
    int records = 0;
    using K = LedgerBackend::RowChange::Kind;
    for (const LedgerBackend::RowChange &c : *changes) {
        const int k = c.table == EntryTables[0] ? 0 : c.table == EntryTables[1] ? 1 : -1;
        if (k < 0) {
            // Inserts are passed over here because the import makes its own; one too many shows in
            // the row counts further down.
            if (c.kind != K::Insert && m_counts.count(c.table))
                ++records;
            continue;
        }
        // In the order they were made: a key the file gives again after its
        // row was deleted is the import's only from its insert on.
        Tally &t = tally[k];
        // Say the import wrote key 7 and the changes are delete 7, insert 7, update 7. The delete
        // comes before the key is seen and counts as another row deleted, the insert marks 7 as
        // the import's, and the update then puts 7 in ownChanged.
        const bool ours = m_written[k].contains(c.key);
        if (c.kind == K::Insert && ours && !t.seen.contains(c.key))
            t.seen.insert(c.key);
        else if (c.kind == K::Insert)
            ++t.added;
        else if (ours && t.seen.contains(c.key))
            t.ownChanged.insert(c.key);
        else
            ++(c.kind == K::Update ? t.changed : t.deleted);
    }

    // The rows written, read back: a trigger may have changed them before
    // they were stored.
    for (int k = 0; k < 2; ++k) {
        if (m_written[k].isEmpty())
            continue;
        // One query over the range from the lowest to the highest key replaces one per row. Rows
        // in between that the import did not write come back too and are skipped below. The check
        // for an empty hash above is needed, as both iterators are dereferenced.
        const auto [low, high] = std::minmax_element(m_written[k].keyBegin(), m_written[k].keyEnd());
        const QByteArray key = m_backend.keyColumn(EntryTables[k]);
        const QString keyColumn =
            key.isEmpty() ? QStringLiteral("rowid") : QStringLiteral("\"%1\"").arg(QString::fromUtf8(key));
        std::vector<LedgerBackend::Field> fields;
        RowStore rows;
        m_backend.read(
            QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE %1 >= :low AND %1 <= :high")
                .arg(keyColumn, QString::fromUtf8(EntryColumns[k][0]), QString::fromUtf8(EntryColumns[k][1]),
                     QString::fromUtf8(EntryColumns[k][2]), QString::fromUtf8(EntryColumns[k][3]),
                     QString::fromUtf8(EntryTables[k])),
            {{QStringLiteral("low"), QString::number(*low)}, {QStringLiteral("high"), QString::number(*high)}}, fields,
            rows);
        QSet<qint64> found;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const qint64 at = cellText(rows, r, 0).toLongLong();
            const ImportRow *written = m_written[k].value(at);
            if (!written)
                continue;
            found.insert(at);
            // The amount is compared in Money units, the other three as text. A date that a
            // trigger stored in another spelling therefore counts as changed, even when it is the
            // same day.
            const auto units = Money::parseLenient(cellText(rows, r, 1).toStdString());
            if (!units || *units != written->units || cellText(rows, r, 2) != written->date.toString(Qt::ISODate)
                || cellText(rows, r, 3) != written->item || cellText(rows, r, 4) != written->remark)
                tally[k].ownChanged.insert(at);
        }
        // A written key that has no row any more was deleted or moved to another key. ownChanged
        // is a set, so a row also found in the change list is counted once.
        for (auto at = m_written[k].keyBegin(); at != m_written[k].keyEnd(); ++at)
            if (!found.contains(*at))
                tally[k].ownChanged.insert(*at);
    }

    // The rows counted: a table emptied at once may have gone unseen.
    bool counted = true;
    // With 100 rows before and 3 added, 103 must be there now. A row added and another deleted
    // cancel out here, which leaves such a pair to the change list.
    for (const auto &[table, before] : m_counts) {
        const auto added = m_added.find(table);
        if (count(m_backend, table) != before + (added == m_added.end() ? 0 : added->second))
            counted = false;
    }

    QStringList what;
    const QString kinds[2] = {LedgerMessages::text(MessageId::ImportKindIncome),
                              LedgerMessages::text(MessageId::ImportKindExpense)};
    const auto change = [&](MessageId id, qsizetype count, int k) {
        what << LedgerMessages::text(id, {QString::number(count), kinds[k]});
    };
    for (int k = 0; k < 2; ++k) {
        if (tally[k].deleted)
            change(MessageId::ImportForeignDeleted, tally[k].deleted, k);
        if (tally[k].changed)
            change(MessageId::ImportForeignChanged, tally[k].changed, k);
        if (tally[k].added)
            change(MessageId::ImportForeignAdded, tally[k].added, k);
        if (!tally[k].ownChanged.isEmpty())
            change(MessageId::ImportForeignOwnChanged, tally[k].ownChanged.size(), k);
    }
    if (records)
        what << LedgerMessages::text(MessageId::ImportForeignOrdersChanged, {QString::number(records)});
    // The bare statement that a count is off is used only when nothing more exact is known.
    if (what.isEmpty() && !counted)
        what << LedgerMessages::text(MessageId::ImportForeignCountChanged);
    if (what.isEmpty())
        return;
    throw LedgerError(LedgerError::Kind::Conflict,
                      Message{MessageId::ImportForeignUndone,
                              {culprits, what.join(LedgerMessages::text(MessageId::ImportForeignSeparator))}});
}
