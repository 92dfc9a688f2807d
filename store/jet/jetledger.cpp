/*
 * Turns the rows of a Jet file's gain and expen tables into ledger entries. readJetLedger opens
 * both tables, adds up their recorded rows and hands each table found to a TableReader, which
 * checks the columns first and then converts row after row. The readers write into the same
 * JetLedger: entries and sums per table, notes and changes for the whole file, and one running
 * count for the progress. A row whose amount or date cannot be carried is left out and recorded as
 * a change; faults of the file or its design throw, and no ledger is returned.
 */
#include "jetledger.h"

#include "jetfile.h"
#include "jetvalues.h"
#include "store/messages/message.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

#include <glib.h>
#include <mdbtools.h>

namespace {

using Kind = LedgerError::Kind;

// The position in columns is the number k used throughout: 0 amount, 1 date, 2 item, 3 remark; the
// position in Designs is the table number of JetChange.
struct TableDesign {
    const char *name;
    QString columns[4];
};

const TableDesign Designs[2] = {
    {"gain",
     {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"), QStringLiteral("备注")}},
    {"expen",
     {QStringLiteral("消费金额"), QStringLiteral("消费日期"), QStringLiteral("消费者"), QStringLiteral("备注")}},
};

QString tableTitle(int t)
{
    return LedgerMessages::text(t == 0 ? MessageId::JetIncomeTable : MessageId::JetExpenseTable);
}

// Reads one table's rows into the ledger's entries.
class TableReader {
public:
    TableReader(JetLedger &ledger, int index, JetFile::Table &table) : m_ledger(ledger), m_index(index), m_table(table)
    {
    }

    // Column checks come before the first row, so an unfit design is refused even for an empty
    // table. `done` goes on from the table read before.
    void read(qint64 &done, qint64 total, const JetProgress &progress)
    {
        const TableDesign &design = Designs[m_index];
        std::vector<int> wanted;
        for (const QString &c : design.columns)
            wanted.push_back(m_table.columnIndex(c));
        // Only the amount column is required; without a date, item or remark column the table is
        // read and a note says so.
        if (wanted[0] < 0)
            throw LedgerError(Kind::MissingColumn, Message{MessageId::JetNoAmountColumn,
                                                           {QFileInfo(m_ledger.path).absoluteFilePath(), m_table.name(),
                                                            design.columns[0]}});
        for (int k = 1; k < 4; ++k)
            if (wanted[std::size_t(k)] < 0)
                m_ledger.notes << LedgerMessages::text(MessageId::JetColumnMissing,
                                                       {tableTitle(m_index), design.columns[k]});
        QStringList skipped;
        for (std::size_t c = 0; c < m_table.columns().size(); ++c)
            if (std::find(wanted.begin(), wanted.end(), int(c)) == wanted.end())
                skipped << LedgerMessages::text(MessageId::QuotedName, {m_table.columns()[c].name});
        if (!skipped.isEmpty())
            m_ledger.notes << LedgerMessages::text(
                MessageId::JetColumnsSkipped,
                {tableTitle(m_index), skipped.join(LedgerMessages::text(MessageId::ListSeparator))});
        for (int k = 0; k < 4; ++k)
            if (wanted[std::size_t(k)] >= 0)
                checkType(k, m_table.columns()[std::size_t(wanted[std::size_t(k)])]);

        JetLedger::Table &out = m_ledger.tables[m_index];
        std::vector<JetCell> cells;
        qint64 row = 0;
        while (m_table.next(wanted, cells)) {
            // A damaged page can list one row's bytes many times over.
            if (++row > m_table.recordedRows())
                throw LedgerError(Kind::NotALedger, Message{MessageId::JetMoreRowsThanRecorded,
                                                            {QFileInfo(m_ledger.path).absoluteFilePath(),
                                                             m_table.name(), QString::number(m_table.recordedRows())}});
            LedgerEntry entry;
            // date() stands before && so that it runs even when the amount has failed, and both
            // faults of a row are recorded; `carried && date(...)` would skip it.
            bool carried = amount(row, cells[0], entry.amount);
            carried = date(row, cells[1], entry.date) && carried;
            entry.item = text(row, 2, cells[2]);
            entry.remark = text(row, 3, cells[3]);
            if (carried) {
                // A NULL amount makes an entry but enters neither sum nor count: amounts of 1500
                // and NULL give two entries, sumUnits 15000000 and amounts 1.
                if (entry.amount.isValid()) {
                    out.sumUnits += *Money::parse(entry.amount.toString());
                    ++out.amounts;
                }
                out.entries.push_back(std::move(entry));
            }
            ++done;
            if (progress && done % 2000 == 0 && !progress(done, total))
                throw LedgerError(Kind::Cancelled, Message{MessageId::ReadingCancelled});
        }
        // Extra rows have thrown inside the loop, so only too few can arrive here, as when part of
        // the table is lost.
        if (row != m_table.recordedRows())
            throw LedgerError(Kind::NotALedger,
                              Message{MessageId::JetFewerRowsThanRecorded,
                                      {QFileInfo(m_ledger.path).absoluteFilePath(), m_table.name(),
                                       QString::number(m_table.recordedRows()), QString::number(row)}});
    }

private:
    // Judges the column's declared type, not its values. Item and remark take numbers, dates and
    // Bool too, as text() writes those as text; a Bool column for the amount throws.
    void checkType(int k, const JetFile::Column &column)
    {
        static const int amountTypes[] = {MDB_MONEY,   MDB_DOUBLE, MDB_FLOAT, MDB_NUMERIC, MDB_INT,
                                          MDB_LONGINT, MDB_BYTE,   MDB_TEXT,  MDB_MEMO};
        static const int dateTypes[] = {MDB_DATETIME, MDB_TEXT, MDB_MEMO};
        static const int textTypes[] = {MDB_TEXT, MDB_MEMO,    MDB_MONEY, MDB_DOUBLE,   MDB_FLOAT, MDB_NUMERIC,
                                        MDB_INT,  MDB_LONGINT, MDB_BYTE,  MDB_DATETIME, MDB_BOOL};
        auto in = [&](const auto &list) {
            return std::find(std::begin(list), std::end(list), column.type) != std::end(list);
        };
        const bool ok = k == 0 ? in(amountTypes) : k == 1 ? in(dateTypes) : in(textTypes);
        if (!ok)
            throw LedgerError(Kind::BadValue, Message{MessageId::JetColumnTypeUnfit,
                                                      {QFileInfo(m_ledger.path).absoluteFilePath(), m_table.name(),
                                                       column.name, column.typeName}});
    }

    void change(qint64 row, int k, const QString &from, const QString &to, const QString &reason, bool leftOut = false)
    {
        JetChange c;
        c.table = m_index;
        c.row = row;
        c.column = Designs[m_index].columns[k];
        c.from = from;
        c.to = to;
        c.reason = reason;
        c.leftOut = leftOut;
        m_ledger.changes.push_back(c);
    }

    // Returns whether the entry can be carried. True with `out` left invalid means a NULL amount;
    // false means the entry is left out, which has then been recorded.
    bool amount(qint64 row, const JetCell &cell, QVariant &out)
    {
        std::optional<JetValues::Amount> a;
        QString stored;
        switch (cell.kind) {
        case JetCell::Null: return true;
        // Already in units of 1/10000, so nothing is rounded: 15000000 is 1500.
        case JetCell::Money: out = Money::toText(cell.integer); return true;
        case JetCell::Integer: out = QString::number(cell.integer); return true;
        case JetCell::Double:
            a = JetValues::fromDouble(cell.real);
            stored = JetValues::shortestDecimal(cell.real);
            break;
        case JetCell::Single:
            a = JetValues::fromSingle(cell.single);
            // Nine digits tell any two floats apart, so 0.1 held as a float is shown as
            // 0.100000001.
            stored = QString::number(cell.single, 'g', 9);
            break;
        case JetCell::Decimal:
            a = JetValues::fromDecimal(cell.negative, cell.magnitude, cell.scale);
            stored = LedgerMessages::text(MessageId::JetTypeDecimal);
            break;
        case JetCell::Text:
            stored = cell.text;
            // An empty text becomes NULL silently; one of blanks only becomes NULL too, but is
            // recorded as a change.
            if (cell.text.trimmed().isEmpty()) {
                if (!cell.text.isEmpty())
                    change(row, 0, cell.text, QString(), LedgerMessages::text(MessageId::JetAmountBlank));
                return true;
            }
            // Text that only the lenient parser reads is put in roundedFrom, so the carried amount
            // is recorded as a change below; text the strict parser reads leaves it empty.
            if (const auto u = Money::parseLenient(cell.text.toStdString())) {
                a = JetValues::Amount{*u, Money::parse(cell.text) ? QString() : cell.text};
            }
            break;
        default: break;
        }
        if (!a) {
            change(row, 0, stored, QString(), LedgerMessages::text(MessageId::JetAmountOutOfRange), true);
            return false;
        }
        out = Money::toText(a->units);
        if (!a->roundedFrom.isEmpty())
            change(row, 0, a->roundedFrom, out.toString(), LedgerMessages::text(MessageId::JetAmountRounded));
        return true;
    }

    // Follows the rule of amount(): true with `out` untouched is a NULL date, false leaves the
    // entry out.
    bool date(qint64 row, const JetCell &cell, QVariant &out)
    {
        if (cell.kind == JetCell::Null)
            return true;
        if (cell.kind == JetCell::Text) {
            // A date kept as text is carried as it is when it reads as one.
            const QString t = cell.text.trimmed();
            // The first ten characters must be a real day, and what follows must be nothing or a
            // full time: "2003-05-01 08:30:00" is carried, while "2003-05-01 08:30" and
            // "2003-02-30" leave the entry out.
            const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
            if (t.isEmpty()) {
                return true;
            }
            if (d.isValid()
                && (t.size() == 10 || QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())) {
                out = t;
                return true;
            }
            change(row, 1, cell.text, QString(), LedgerMessages::text(MessageId::JetDateNotYmd), true);
            return false;
        }
        // checkType admits only date-time, text and memo columns, so a cell that is neither Null
        // nor Text is taken as a day count.
        const auto d = JetValues::fromJetDate(cell.real);
        if (!d) {
            change(row, 1, QString::number(cell.real, 'g', 17), QString(),
                   LedgerMessages::text(MessageId::JetDateOutOfRange), true);
            return false;
        }
        out = d->text;
        // The entry is carried; only the lost fraction of a second is recorded.
        if (d->subSecond)
            change(row, 1, QString::number(cell.real, 'g', 17), d->text,
                   LedgerMessages::text(MessageId::JetTimeToSeconds));
        return true;
    }

    // Gives the value itself rather than a verdict, so item and remark never cause an entry to be
    // left out.
    QVariant text(qint64 row, int k, const JetCell &cell)
    {
        switch (cell.kind) {
        case JetCell::Null: return QVariant();
        case JetCell::Text:
            // The whole text is carried, with its replacement characters; only the record of the
            // change is cut to 40.
            if (cell.replaced)
                change(row, k,
                       LedgerMessages::text(MessageId::JetUnreadableCharacters, {QString::number(cell.replaced)}),
                       cell.text.left(40),
                       LedgerMessages::text(MessageId::JetCharactersReplaced, {QString::number(cell.replaced)}));
            return cell.text;
        case JetCell::Integer:
        case JetCell::Bool: return QString::number(cell.integer);
        case JetCell::Money: return Money::toText(cell.integer);
        case JetCell::Double: return JetValues::shortestDecimal(cell.real);
        case JetCell::Single: return QString::number(cell.single, 'g', 9);
        case JetCell::Date: {
            const auto d = JetValues::fromJetDate(cell.real);
            // A day count out of range is kept as its number, since item and remark can hold any
            // text; in the date column the same value leaves the entry out.
            return d ? QVariant(d->text) : QVariant(QString::number(cell.real, 'g', 17));
        }
        case JetCell::Decimal: {
            const auto a = JetValues::fromDecimal(cell.negative, cell.magnitude, cell.scale);
            return a ? QVariant(Money::toText(a->units)) : QVariant();
        }
        default: return QVariant();
        }
    }

    JetLedger &m_ledger;
    int m_index;
    JetFile::Table &m_table;
};

} // namespace

qint64 JetLedger::leftOut() const
{
    qint64 n = 0;
    for (const JetChange &c : changes)
        n += c.leftOut;
    return n;
}

QString sumText(__int128 units) { return Money::toText(units); }

JetLedger readJetLedger(const QString &path, const JetProgress &progress)
{
    JetFile file(path);
    JetLedger ledger;
    ledger.path = path;
    ledger.formatName = file.formatName();
    // Both are opened before either is read, so that the progress has its full total from the
    // first call.
    std::unique_ptr<JetFile::Table> tables[2];
    qint64 total = 0;
    for (int t = 0; t < 2; ++t) {
        ledger.tables[t].name = QString::fromLatin1(Designs[t].name);
        tables[t] = file.table(ledger.tables[t].name);
        if (tables[t]) {
            ledger.tables[t].nameInFile = tables[t]->name();
            total += tables[t]->recordedRows();
        }
    }
    if (!tables[0] && !tables[1]) {
        const QStringList names = file.tableNames();
        throw LedgerError(Kind::MissingTable,
                          Message{MessageId::JetNoLedgerTables,
                                  {QFileInfo(path).absoluteFilePath(),
                                   names.isEmpty() ? LedgerMessages::text(MessageId::JetNoTablesInFile)
                                                   : LedgerMessages::text(
                                                       MessageId::JetTablesInFile,
                                                       {names.join(LedgerMessages::text(MessageId::ListSeparator))})}});
    }
    for (int t = 0; t < 2; ++t)
        if (!tables[t])
            ledger.notes << LedgerMessages::text(MessageId::JetTableAbsent, {tableTitle(t)});
    if (file.isJet3())
        ledger.notes << LedgerMessages::text(MessageId::JetCodePage, {QString::fromLatin1(file.codePage())});
    qint64 done = 0;
    for (int t = 0; t < 2; ++t)
        if (tables[t])
            TableReader(ledger, t, *tables[t]).read(done, total, progress);
    // The loop in read() reports at multiples of 2000 only: 4500 rows give 2000 and 4000, and this
    // call gives 4500. It is also the last chance to cancel.
    if (progress && !progress(total, total))
        throw LedgerError(Kind::Cancelled, Message{MessageId::ReadingCancelled});
    return ledger;
}
