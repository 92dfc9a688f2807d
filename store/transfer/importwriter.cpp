#include "importwriter.h"

#include "store/accounts/accountbook.h"

#include "importduplicates.h"
#include "importguard.h"
#include "store/messages/message.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/money.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

namespace ImportWriter {

namespace {

using Kind = LedgerError::Kind;
using ImportDuplicates::Record;

// An empty item or remark is stored as NULL, not as an empty string; a column that is NOT NULL
// refuses it, and write() then names the field.
std::optional<QByteArray> textOrNull(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QByteArray>(text.toUtf8());
}

// The field a database refusal names, by its column ("NOT NULL constraint
// failed: expen.消费者"), as the preview calls it.
QString fieldNamedIn(const QString &message)
{
    const std::pair<const char *, MessageId> fields[] = {
        {"本次进帐", MessageId::ImportFieldAmount}, {"消费金额", MessageId::ImportFieldAmount},
        {"进帐时间", MessageId::ImportFieldDate},   {"消费日期", MessageId::ImportFieldDate},
        {"进帐人", MessageId::ImportFieldItem},     {"消费者", MessageId::ImportFieldItem},
        {"备注", MessageId::ImportFieldRemark},
    };
    for (const auto &[column, field] : fields)
        if (message.contains(QString::fromUtf8(column)))
            return LedgerMessages::text(field);
    return {};
}

// Rows for one of the two tables of what was imported, with the line of
// each row for a refusal.
struct RecordRows {
    LedgerBackend::RowsInsert insert;
    std::vector<int> lines;
};

// The table's key is its first `keyColumns` columns. A record whose entry
// is gone is replaced, to point at the new entry (`replacing`); any other
// record already there refuses the row, as that transaction is in the ledger.
RecordRows recordRows(const char *table, const std::vector<QByteArray> &columns, std::size_t keyColumns, bool replacing)
{
    RecordRows r;
    r.insert.table = table;
    r.insert.columns = columns;
    if (replacing)
        r.insert.replaceOn.assign(columns.begin(), columns.begin() + std::ptrdiff_t(keyColumns));
    return r;
}

} // namespace

int Summary::leftOutCount() const
{
    int n = 0;
    for (const auto &[reason, line] : leftOut)
        n += line.count;
    return n;
}

QString leftOutName(LeftOut reason)
{
    switch (reason) {
    case LeftOut::None: return LedgerMessages::text(MessageId::ImportLeftOutUnticked);
    case LeftOut::Neutral: return LedgerMessages::text(MessageId::ImportNeutral);
    case LeftOut::Refund: return LedgerMessages::text(MessageId::ImportLeftOutRefund);
    case LeftOut::Closed: return LedgerMessages::text(MessageId::ImportLeftOutClosed);
    case LeftOut::Duplicate: return LedgerMessages::text(MessageId::ImportLeftOutDuplicate);
    case LeftOut::Unreadable: return LedgerMessages::text(MessageId::ImportLeftOutUnreadable);
    case LeftOut::NotAnEntry: return LedgerMessages::text(MessageId::ImportLeftOutNotAnEntry);
    }
    return {};
}

QString yuan(__int128 units)
{
    const bool negative = units < 0;
    // The sign is taken off in unsigned arithmetic, because negating the lowest __int128 as a
    // signed value would overflow.
    unsigned __int128 u = negative ? -(unsigned __int128)units : (unsigned __int128)units;
    const unsigned long long fraction = (unsigned long long)(u % Money::Scale);
    QString whole;
    unsigned __int128 w = u / Money::Scale;
    // Digits come out lowest first and are therefore prepended. The loop runs at least once, so an
    // amount below one yuan still gets its "0" before the point.
    do {
        whole.prepend(QChar(char('0' + int(w % 10))));
        w /= 10;
    } while (w);
    // Padding comes before trimming: a fraction of 50 must become "0050", not "50". Then zeros are
    // cut from the end down to two digits, so 5000 gives "50" and 0 gives "00".
    QString frac = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
    while (frac.size() > 2 && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + frac;
}

QString Summary::text() const
{
    const auto number = [](auto n) { return QString::number(n); };
    QString out = LedgerMessages::text(
        MessageId::ImportSummaryAdded,
        {number(addedCount()), number(added[int(EntryKind::Income)].count), yuan(added[int(EntryKind::Income)].units),
         number(added[int(EntryKind::Expense)].count), yuan(added[int(EntryKind::Expense)].units)});
    QStringList parts;
    for (const auto &[reason, line] : leftOut)
        parts << LedgerMessages::text(MessageId::ImportSummaryLeftOutKind,
                                      {leftOutName(reason), number(line.count), yuan(line.units)});
    out += QLatin1Char('\n')
           + (parts.isEmpty() ? LedgerMessages::text(MessageId::ImportSummaryLeftOut, {number(leftOutCount())})
                              : LedgerMessages::text(MessageId::ImportSummaryLeftOutKinds,
                                                     {number(leftOutCount()),
                                                      parts.join(LedgerMessages::text(MessageId::ClauseSeparator))}));
    if (meanwhile > 0)
        out += QLatin1Char('\n') + LedgerMessages::text(MessageId::ImportSummaryMeanwhile, {number(meanwhile)});
    if (transfers.count > 0)
        out +=
            QLatin1Char('\n')
            + LedgerMessages::text(MessageId::ImportSummaryTransfers, {number(transfers.count), yuan(transfers.units)});
    if (firstDate.isValid()) {
        const auto month = [&](const QDate &d) {
            return LedgerMessages::text(MessageId::ImportMonth, {number(d.year()), number(d.month())});
        };
        out += QLatin1Char('\n')
               + (month(firstDate) == month(lastDate)
                      ? LedgerMessages::text(MessageId::ImportSummaryOneMonth, {month(firstDate)})
                      : LedgerMessages::text(MessageId::ImportSummaryMonths, {month(firstDate), month(lastDate)}));
    }
    return out;
}

void Summary::add(const ImportRow &row)
{
    Line &line = row.asTransfer ? transfers : added[int(row.kind)];
    ++line.count;
    line.units += row.units;
    if (!row.date.isValid())
        return;
    if (!firstDate.isValid() || row.date < firstDate)
        firstDate = row.date;
    if (!lastDate.isValid() || row.date > lastDate)
        lastDate = row.date;
}

void markDuplicates(LedgerConnection &connection, ImportPlan &plan)
{
    const std::vector<ImportDuplicates::Verdict> verdicts =
        ImportDuplicates::judge(StoreInternal::backend(connection), plan);
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        ImportRow &r = plan.rows[i];
        if (!verdicts[i].duplicate || r.leftOut == LeftOut::Duplicate)
            continue;
        r.leftOut = LeftOut::Duplicate;
        r.reason = verdicts[i].reason;
        r.ticked = false;
    }
}

Summary summarize(const ImportPlan &plan)
{
    Summary s;
    for (const ImportRow &r : plan.rows) {
        if (r.ticked) {
            s.add(r);
        } else {
            auto &line = s.leftOut[r.leftOut];
            ++line.count;
            line.units += r.leftOut == LeftOut::Refund ? r.paidUnits : r.units;
        }
    }
    return s;
}

namespace {

// A failure of the ledger itself (a full disk, a lock, a file that cannot
// be written or was replaced), which no row of the statement caused.
bool ledgerFault(Kind kind)
{
    return kind == Kind::DiskFull || kind == Kind::Busy || kind == Kind::ReadOnly || kind == Kind::Replaced;
}

// The import's own words for such a failure: the connection's speak of a
// change typed into the window, which an import has none of.
LedgerError importFault(const LedgerError &e)
{
    MessageId message = MessageId::ImportLedgerReplaced;
    switch (e.kind()) {
    case Kind::DiskFull: message = MessageId::ImportDiskFull; break;
    case Kind::Busy: message = MessageId::ImportLedgerBusy; break;
    case Kind::ReadOnly: message = MessageId::ImportLedgerReadOnly; break;
    default: break;
    }
    return LedgerError(e.kind(), Message{message}, e.detail());
}

Summary writeRows(LedgerConnection &connection, const ImportPlan &plan, const Progress &progress,
                  AccountBook *accounts);

} // namespace

Summary write(LedgerConnection &connection, const ImportPlan &plan, const Progress &progress, AccountBook *accounts)
{
    try {
        return writeRows(connection, plan, progress, accounts);
    } catch (const LedgerError &e) {
        if (ledgerFault(e.kind()))
            throw importFault(e);
        throw;
    }
}

namespace {

Summary writeRows(LedgerConnection &connection, const ImportPlan &plan, const Progress &progress, AccountBook *accounts)
{
    for (const ImportRow &r : plan.rows) {
        if (!r.ticked)
            continue;
        if (!r.canTick())
            throw LedgerError(Kind::BadValue,
                              Message{MessageId::ImportRowRefused, {QString::number(r.line), r.reason}});
        if (!r.date.isValid())
            throw LedgerError(Kind::BadValue, Message{MessageId::ImportRowDateUnreadable, {QString::number(r.line)}});
    }
    LedgerBackend &backend = StoreInternal::backend(connection);
    const bool hasOrders = std::any_of(plan.rows.begin(), plan.rows.end(),
                                       [](const ImportRow &r) { return r.ticked && !r.orderNo.isEmpty(); });
    // The file gets the tables on its first import; a shared ledger has them
    // from its set-up, where the family's roles are given their rights on them.
    if (hasOrders && connection.isServer()) {
        for (const char *table : {ImportDuplicates::OrderTable, ImportDuplicates::RowTable})
            if (!backend.hasTable(table))
                throw LedgerError(Kind::MissingTable, Message{MessageId::ImportServerMissingTable,
                                                              {connection.filePath(), QLatin1String(table)}});
    }
    LedgerBackend::Transaction transaction(backend);
    // No other import writes from here to the commit, so the check below
    // sees every transaction another import wrote, also one that ran at the
    // same time as this one's preview.
    backend.lockForImport();
    if (hasOrders && !connection.isServer()) {
        StoreInternal::execute(connection, "CREATE TABLE IF NOT EXISTS imported_transaction ("
                                           "source TEXT NOT NULL, order_no TEXT NOT NULL, "
                                           "entry_table TEXT NOT NULL, entry_id INTEGER, imported_at TEXT NOT NULL, "
                                           "PRIMARY KEY (source, order_no))");
        StoreInternal::execute(connection, "CREATE TABLE IF NOT EXISTS imported_row ("
                                           "source TEXT NOT NULL, order_no TEXT NOT NULL, occurred TEXT NOT NULL, "
                                           "amount TEXT NOT NULL, kind TEXT NOT NULL, "
                                           "entry_table TEXT NOT NULL, entry_id INTEGER, imported_at TEXT NOT NULL, "
                                           "PRIMARY KEY (source, order_no, occurred, amount, kind))");
    }
    const std::vector<ImportDuplicates::Verdict> verdicts = ImportDuplicates::judge(backend, plan);

    // What goes in: the ticked rows, but for those that became duplicates
    // since the preview (a row the user ticked although it was shown as a
    // duplicate goes in as chosen).
    Summary summary;
    std::vector<std::size_t> taken;
    QList<AccountBook::ImportedTransfer> transfers;
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        const ImportRow &r = plan.rows[i];
        if (r.ticked && r.asTransfer) {
            // A transfer, never an entry: written between the accounts of
            // its two ends, or left out when they have none.
            const auto from = plan.paymentAccounts.constFind(r.transferFrom);
            const auto to = plan.paymentAccounts.constFind(r.transferTo);
            if (accounts && from != plan.paymentAccounts.constEnd() && to != plan.paymentAccounts.constEnd()
                && *from != *to) {
                transfers.push_back({*from, *to, r.units, r.date, r.item, r.transactionKey()});
                summary.add(r);
            } else {
                auto &line = summary.leftOut[LeftOut::Neutral];
                ++line.count;
                line.units += r.units;
            }
            continue;
        }
        const bool meanwhile = r.ticked && verdicts[i].duplicate && r.leftOut != LeftOut::Duplicate;
        if (r.ticked && !meanwhile) {
            taken.push_back(i);
            summary.add(r);
            continue;
        }
        auto &line = summary.leftOut[meanwhile ? LeftOut::Duplicate : r.leftOut];
        ++line.count;
        line.units += r.leftOut == LeftOut::Refund ? r.paidUnits : r.units;
        summary.meanwhile += meanwhile ? 1 : 0;
    }
    const qint64 total = qint64(taken.size());
    if (total == 0 && transfers.isEmpty()) {
        // Nothing to write (the transaction rolls back); what another import
        // wrote meanwhile is to be shown.
        if (summary.meanwhile > 0)
            connection.announceRewrite({QStringLiteral("gain"), QStringLiteral("expen")});
        return summary;
    }
    // The whole import is one step of the history, taken back as one (the
    // back end's begin() has made the history ready for it).
    connection.history()->labelStep(LedgerMessages::text(
        MessageId::ImportStep, {plan.sourceName(), QString::number(total + qint64(transfers.size()))}));
    QHash<QString, QHash<qint64, qint64>> entryAccounts;
    // The new entries by table, for whoever keeps something per entry.
    QHash<QString, QList<qint64>> newEntries;

    // The values every record shares, made once.
    const QByteArray sourceKey = plan.sourceKey().toUtf8();
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
    const QByteArray tableNames[2] = {"gain", "expen"};
    const std::vector<QByteArray> columns[2] = {{"本次进帐", "进帐时间", "进帐人", "备注"},
                                                {"消费金额", "消费日期", "消费者", "备注"}};
    const std::vector<QByteArray> rowColumns = {"source", "order_no",    "occurred", "amount",
                                                "kind",   "entry_table", "entry_id", "imported_at"};
    const std::vector<QByteArray> orderColumns = {"source", "order_no", "entry_table", "entry_id", "imported_at"};
    // Each transaction and each order number is recorded once per import.
    QSet<QString> recordedRows, recordedOrders;

    auto insertRecords = [&](RecordRows &records) {
        if (records.insert.values.empty())
            return;
        qsizetype failed = -1;
        try {
            backend.insertRows(records.insert, nullptr, &failed);
        } catch (const LedgerError &e) {
            if (ledgerFault(e.kind()))
                throw;
            const int line = failed >= 0 ? records.lines[std::size_t(failed)] : records.lines.front();
            if (e.kind() == Kind::BadValue && records.insert.replaceOn.empty())
                throw LedgerError(e.kind(), Message{MessageId::ImportRowAlreadyInLedger, {QString::number(line)}},
                                  e.detail());
            throw LedgerError(
                e.kind(), Message{MessageId::ImportOrderWriteFailed, {QString::number(line), e.message()}}, e.detail());
        }
    };

    // Another tool's trigger may change rows the import does not write: with
    // one, every change is watched and the import refused if it did.
    ImportGuard guard(backend, !connection.isServer());

    // In chunks, so that progress is told and a cancel is heard between them.
    constexpr qsizetype Chunk = 2000;
    qint64 done = 0;
    std::size_t next = 0;
    while (next < taken.size()) {
        LedgerBackend::RowsInsert entries[2];
        std::vector<const ImportRow *> of[2];
        for (int k = 0; k < 2; ++k) {
            entries[k].table = tableNames[k];
            entries[k].columns = columns[k];
            entries[k].values.reserve(std::size_t(Chunk) * 4);
        }
        const std::size_t first = next;
        qsizetype chunk = 0;
        for (; next < taken.size() && chunk < Chunk; ++next, ++chunk) {
            const ImportRow &r = plan.rows[taken[next]];
            auto &values = entries[int(r.kind)].values;
            values.emplace_back(QByteArray::fromStdString(Money::format(r.units)));
            values.emplace_back(r.date.toString(Qt::ISODate).toUtf8());
            values.push_back(textOrNull(r.item));
            values.push_back(textOrNull(r.remark));
            of[int(r.kind)].push_back(&r);
        }
        std::vector<qint64> keys[2];
        for (int k = 0; k < 2; ++k) {
            if (of[k].empty())
                continue;
            qsizetype failed = -1;
            try {
                backend.insertRows(entries[k], &keys[k], &failed);
            } catch (const LedgerError &e) {
                if (ledgerFault(e.kind()))
                    throw;
                const QString field = fieldNamedIn(e.message() + QLatin1Char(' ') + e.detail());
                const int line = failed >= 0 ? of[k][std::size_t(failed)]->line : of[k].front()->line;
                throw LedgerError(
                    e.kind(),
                    Message{
                        MessageId::ImportRowWriteFailed,
                        {QString::number(line), ImportText::kindName(EntryKind(k)),
                         field.isEmpty() ? QString() : LedgerMessages::text(MessageId::ImportRowWriteField, {field}),
                         e.message()}},
                    e.detail());
            }
        }

        // The records, in the order of the rows: an order number's record
        // points at the first of its transactions, as an older copy keeps it.
        RecordRows newRows = recordRows(ImportDuplicates::RowTable, rowColumns, 5, false);
        RecordRows goneRows = recordRows(ImportDuplicates::RowTable, rowColumns, 5, true);
        RecordRows newOrders = recordRows(ImportDuplicates::OrderTable, orderColumns, 2, false);
        RecordRows goneOrders = recordRows(ImportDuplicates::OrderTable, orderColumns, 2, true);
        std::size_t written[2] = {0, 0};
        for (std::size_t t = first; t < next; ++t) {
            const ImportRow &r = plan.rows[taken[t]];
            const ImportDuplicates::Verdict &v = verdicts[taken[t]];
            const int k = int(r.kind);
            const qint64 key = keys[k][written[k]++];
            guard.wrote(r.kind, key, r);
            newEntries[QString::fromLatin1(tableNames[k])].append(key);
            if (accounts && !r.payment.isEmpty())
                if (const auto a = plan.paymentAccounts.constFind(r.payment); a != plan.paymentAccounts.constEnd())
                    entryAccounts[QString::fromLatin1(tableNames[k])].insert(key, *a);
            const QByteArray entry = QByteArray::number(key);
            if (r.orderNo.isEmpty())
                continue;
            const QByteArray order = r.orderNo.toUtf8();
            if (v.row != Record::Live && !recordedRows.contains(r.transactionKey())) {
                recordedRows.insert(r.transactionKey());
                RecordRows &to = v.row == Record::Gone ? goneRows : newRows;
                for (const QByteArray &value :
                     {sourceKey, order, r.occurred.toUtf8(), QByteArray::fromStdString(Money::format(r.paidUnits)),
                      ImportText::kindKey(r.statedKind).toUtf8(), tableNames[k], entry, now})
                    to.insert.values.emplace_back(value);
                to.lines.push_back(r.line);
            }
            if (v.order != Record::Live && !recordedOrders.contains(r.orderNo)) {
                recordedOrders.insert(r.orderNo);
                RecordRows &to = v.order == Record::Gone ? goneOrders : newOrders;
                for (const QByteArray &value : {sourceKey, order, tableNames[k], entry, now})
                    to.insert.values.emplace_back(value);
                to.lines.push_back(r.line);
            }
        }
        for (RecordRows *records : {&newRows, &goneRows, &newOrders, &goneOrders})
            insertRecords(*records);
        guard.recorded(ImportDuplicates::RowTable, newRows.insert.rowCount());
        guard.recorded(ImportDuplicates::OrderTable, newOrders.insert.rowCount());
        done += chunk;
        if (progress && next < taken.size() && !progress(done, total)) {
            summary.cancelled = true;
            return summary; // the transaction rolls back
        }
    }
    if (accounts)
        accounts->recordImport(entryAccounts, transfers);
    guard.check();
    if (progress && !progress(done, total)) {
        summary.cancelled = true;
        return summary;
    }
    transaction.commit();
    // What another import wrote meanwhile is not known row by row.
    if (summary.meanwhile > 0)
        connection.announceRewrite({QStringLiteral("gain"), QStringLiteral("expen")});
    else
        connection.announceRewrite({QStringLiteral("gain"), QStringLiteral("expen")}, newEntries);
    return summary;
}

} // namespace

} // namespace ImportWriter
