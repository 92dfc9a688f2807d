/*
 * Compares the rows of a plan with what the ledger holds and returns one verdict per row, at the
 * same index; the plan itself is not changed. Rows with an order number are looked up among the
 * import records, first by the whole transaction, then through the records of an older copy. Rows
 * without one are compared with the entries themselves. An entry or an older record is used up by
 * the row it answers for, so repeated rows need as many counterparts. Rows that cannot be ticked
 * keep an empty verdict.
 */
#include "importduplicates.h"

#include "store/messages/message.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/values/money.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace ImportDuplicates {

namespace {

// Joins the parts of a key, so that "1" and "23" do not give the same key as "12" and "3".
const QChar Unit(0x1F);

// Gives any cell as text, so that a number 5 and a text "5" compare equal. NULL becomes an empty
// string.
QString cellText(const RowStore &rows, int row, int column)
{
    const CellView c = rows.cell(row, column);
    if (c.type == CellView::Text)
        return QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size()));
    return c.isNull() ? QString() : c.toVariant().toString();
}

// A truth value may arrive as a number or as a word; anything else, NULL included, counts as
// false.
bool isTrue(const RowStore &rows, int row, int column)
{
    const QString t = cellText(rows, row, column);
    return t == QLatin1String("1") || t == QLatin1String("t") || t == QLatin1String("true");
}

// The amount enters as units rather than as stored text, so its spelling does not matter, and the
// kind keeps equal income and expense entries apart.
QString entryKey(EntryKind kind, std::int64_t units, const QString &date, const QString &item, const QString &remark)
{
    return QString::number(int(kind)) + Unit + QString::number(units) + Unit + date + Unit + item + Unit + remark;
}

// The column that identifies an entry: the table's key, or the file's rowid
// for a table made without one.
QByteArray entryKeyColumn(LedgerBackend &backend, const char *table)
{
    const QByteArray key = backend.keyColumn(table);
    return key.isEmpty() ? QByteArray("rowid") : '"' + key + '"';
}

// The field list is dropped and callers address columns by position, so a change to a SELECT's
// column order must be followed in the numbers given to cellText().
void readAll(LedgerBackend &backend, const QByteArray &sql, RowStore &rows)
{
    std::vector<LedgerBackend::Field> fields;
    backend.read(QString::fromUtf8(sql), {}, fields, rows);
}

// A record seen again: live wins, as one live record makes the row a duplicate.
void note(QHash<QString, Record> &records, const QString &key, bool live)
{
    Record &r = records[key];
    r = live || r == Record::Live ? Record::Live : Record::Gone;
}

// What an older copy's record says of its entry.
struct OlderRecord {
    EntryKind kind;
    // Empty when the stored amount cannot be read; the record can then match by its date only.
    std::optional<std::int64_t> units;
    QString date;
    // Set once the record has answered for a row, so that it cannot answer for a second.
    bool used = false;
};

} // namespace

std::vector<Verdict> judge(LedgerBackend &backend, const ImportPlan &plan)
{
    std::vector<Verdict> verdicts(plan.rows.size());
    const QString source = plan.sourceKey();
    const bool statement = plan.source != StatementSource::Generic;
    const QByteArray gainKey = entryKeyColumn(backend, "gain");
    const QByteArray expenKey = entryKeyColumn(backend, "expen");

    // The transactions imported, by key; and the entries they account for.
    QHash<QString, Record> transactions;
    QSet<QString> accounted;
    // Column 7 tells whether the entry a record points to still exists. A record that names
    // neither gain nor expen has no entry to look for and counts as live.
    if (statement && backend.hasTable(RowTable)) {
        RowStore rows;
        // The source is compared here: a read binds whole numbers only.
        readAll(backend,
                "SELECT source, order_no, occurred, amount, kind, entry_table, entry_id, CASE entry_table "
                "WHEN 'gain' THEN EXISTS (SELECT 1 FROM gain WHERE "
                    + gainKey
                    + " = o.entry_id) "
                      "WHEN 'expen' THEN EXISTS (SELECT 1 FROM expen WHERE "
                    + expenKey
                    + " = o.entry_id) ELSE true END "
                      "FROM imported_row o",
                rows);
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (cellText(rows, r, 0) != source)
                continue;
            // Read and formatted again, so that two spellings of one amount give one key; an
            // amount that cannot be read stays as stored.
            const auto units = Money::parseLenient(cellText(rows, r, 3).toStdString());
            const QString amount = units ? QString::fromStdString(Money::format(*units)) : cellText(rows, r, 3);
            const bool live = isTrue(rows, r, 7);
            // The parts and their order have to agree with ImportRow::transactionKey(), which is
            // looked up in this table below.
            note(transactions,
                 cellText(rows, r, 1) + Unit + cellText(rows, r, 2) + Unit + amount + Unit + cellText(rows, r, 4),
                 live);
            if (live)
                accounted.insert(cellText(rows, r, 5) + Unit + cellText(rows, r, 6));
        }
    }

    // The order numbers, and what an older copy's records say of their entries.
    QHash<QString, Record> orders;
    QHash<QString, std::vector<OlderRecord>> older;
    // The left joins keep records whose entry is gone: the joined key is then NULL and column 8
    // false. Columns 4 and 5 are filled for an income, 6 and 7 for an expense.
    if (statement && backend.hasTable(OrderTable)) {
        RowStore rows;
        readAll(
            backend,
            "SELECT o.source, o.order_no, o.entry_table, o.entry_id, g.本次进帐, g.进帐时间, e.消费金额, e.消费日期, "
            "CASE o.entry_table WHEN 'gain' THEN g."
                + gainKey + " IS NOT NULL WHEN 'expen' THEN e." + expenKey
                + " IS NOT NULL ELSE true END "
                  "FROM imported_transaction o "
                  "LEFT JOIN gain g ON o.entry_table = 'gain' AND g."
                + gainKey
                + " = o.entry_id "
                  "LEFT JOIN expen e ON o.entry_table = 'expen' AND e."
                + expenKey + " = o.entry_id",
            rows);
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (cellText(rows, r, 0) != source)
                continue;
            const QString order = cellText(rows, r, 1);
            const QString table = cellText(rows, r, 2);
            const bool live = isTrue(rows, r, 8);
            note(orders, order, live);
            // A deleted entry has no amount or date left to compare, and one that a newer record
            // accounts for must not answer for a second row.
            if (!live || accounted.contains(table + Unit + cellText(rows, r, 3)))
                continue;
            const bool income = table == QLatin1String("gain");
            if (!income && table != QLatin1String("expen"))
                continue;
            // Several records may share an order number, hence a list. Ten characters keep just
            // the day: "2024-03-05 08:30" becomes "2024-03-05".
            older[order].push_back({income ? EntryKind::Income : EntryKind::Expense,
                                    Money::parseLenient(cellText(rows, r, income ? 4 : 6).toStdString()),
                                    cellText(rows, r, income ? 5 : 7).trimmed().left(10)});
        }
    }

    // The entries, for rows without an order number.
    const bool needEntries = std::any_of(plan.rows.begin(), plan.rows.end(),
                                         [](const ImportRow &r) { return r.orderNo.isEmpty() && r.canTick(); });
    // Counts rather than a set: if the ledger holds two equal entries, the first two equal rows of
    // the sheet are duplicates and a third is new.
    QHash<QString, int> entries;
    if (needEntries) {
        // The index is cast to EntryKind, so the order of the queries has to follow the values of
        // that enum.
        const char *queries[2] = {"SELECT 本次进帐, 进帐时间, 进帐人, 备注 FROM gain",
                                  "SELECT 消费金额, 消费日期, 消费者, 备注 FROM expen"};
        for (int k = 0; k < 2; ++k) {
            RowStore rows;
            readAll(backend, queries[k], rows);
            for (int r = 0; r < rows.rowCount(); ++r) {
                const auto units = Money::parseLenient(cellText(rows, r, 0).toStdString());
                if (!units)
                    continue;
                ++entries[entryKey(EntryKind(k), *units, cellText(rows, r, 1).trimmed().left(10), cellText(rows, r, 2),
                                   cellText(rows, r, 3))];
            }
        }
    }

    auto imported = [](Verdict &v, const ImportRow &r) {
        v.duplicate = true;
        v.reason = LedgerMessages::text(MessageId::ImportAlreadyImported, {r.orderNo});
    };
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const ImportRow &r = plan.rows[i];
        Verdict &v = verdicts[i];
        if (!r.canTick())
            continue;
        if (r.orderNo.isEmpty()) {
            auto found = entries.find(entryKey(r.kind, r.units, r.date.toString(Qt::ISODate), r.item, r.remark));
            if (found != entries.end() && found.value() > 0) {
                --found.value();
                v.duplicate = true;
                v.reason = LedgerMessages::text(MessageId::ImportSameEntryInLedger);
            }
            // Without an order number there is nothing to look up among the import records.
            continue;
        }
        // Both findings are handed on, but only a live record of the same transaction makes the
        // row a duplicate here. A deleted entry or a shared order number alone does not.
        v.row = transactions.value(r.transactionKey(), Record::None);
        v.order = orders.value(r.orderNo, Record::None);
        if (v.row == Record::Live)
            imported(v, r);
    }
    if (older.isEmpty())
        return verdicts;
    // An older copy's record answers for the transaction its entry holds;
    // failing that, for the first row it would have taken of that order
    // number that still matches its amount or date.
    auto takeOlder = [&](bool exact) {
        for (std::size_t i = 0; i < plan.rows.size(); ++i) {
            const ImportRow &r = plan.rows[i];
            Verdict &v = verdicts[i];
            // The exact pass also looks at rows left out for another reason, as long as they can
            // be ticked; the loose pass does not.
            if (v.duplicate || r.orderNo.isEmpty() || !r.canTick() || (!exact && r.leftOut != LeftOut::None))
                continue;
            const auto found = older.find(r.orderNo);
            if (found == older.end())
                continue;
            const QString date = r.date.toString(Qt::ISODate);
            for (OlderRecord &o : found.value()) {
                // An entry edited since, or one the user sent to the other
                // kind, still matches in its amount or its date.
                const bool amount = o.units && *o.units == r.units;
                if (o.used || !(exact ? o.kind == r.kind && amount && o.date == date : amount || o.date == date))
                    continue;
                o.used = true;
                imported(v, r);
                break;
            }
        }
    };
    // The exact pass must finish over all rows first. Take one record of 500 on 2024-03-01 and two
    // rows of its order and day, 300 and then 500: the exact pass gives the record to the second
    // row, and the first finds it used. In the other order the first row would take it by its
    // date, and the second would pass as new.
    takeOlder(true);
    takeOlder(false);
    return verdicts;
}

} // namespace ImportDuplicates
