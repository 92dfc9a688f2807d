#include "importwriter.h"

#include "store/accounts/accountbook.h"

#include "importduplicates.h"
#include "importguard.h"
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

std::optional<QByteArray> textOrNull(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QByteArray>(text.toUtf8());
}

// The field a database refusal names, by its column ("NOT NULL constraint
// failed: expen.消费者"), as the preview calls it.
QString fieldNamedIn(const QString &message)
{
    const std::pair<const char *, const char *> fields[] = {
        {"本次进帐", "金额"}, {"消费金额", "金额"}, {"进帐时间", "日期"}, {"消费日期", "日期"},
        {"进帐人", "项目"},   {"消费者", "项目"},   {"备注", "备注"},
    };
    for (const auto &[column, field] : fields)
        if (message.contains(QString::fromUtf8(column)))
            return QString::fromUtf8(field);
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
    case LeftOut::None: return QStringLiteral("未勾选");
    case LeftOut::Neutral: return QStringLiteral("不计收支");
    case LeftOut::Refund: return QStringLiteral("退款");
    case LeftOut::Closed: return QStringLiteral("交易未成功");
    case LeftOut::Duplicate: return QStringLiteral("重复");
    case LeftOut::Unreadable: return QStringLiteral("无法识别");
    case LeftOut::NotAnEntry: return QStringLiteral("非记录行");
    }
    return {};
}

QString yuan(__int128 units)
{
    const bool negative = units < 0;
    unsigned __int128 u = negative ? -(unsigned __int128)units : (unsigned __int128)units;
    const unsigned long long fraction = (unsigned long long)(u % Money::Scale);
    QString whole;
    unsigned __int128 w = u / Money::Scale;
    do {
        whole.prepend(QChar(char('0' + int(w % 10))));
        w /= 10;
    } while (w);
    QString frac = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
    while (frac.size() > 2 && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + frac;
}

QString Summary::text() const
{
    QString out = QStringLiteral("已导入 %1 笔：收入 %2 笔，共 %3 元；消费 %4 笔，共 %5 元。")
                      .arg(addedCount())
                      .arg(added[int(EntryKind::Income)].count)
                      .arg(yuan(added[int(EntryKind::Income)].units))
                      .arg(added[int(EntryKind::Expense)].count)
                      .arg(yuan(added[int(EntryKind::Expense)].units));
    QStringList parts;
    for (const auto &[reason, line] : leftOut)
        parts << QStringLiteral("%1 %2 笔，共 %3 元").arg(leftOutName(reason)).arg(line.count).arg(yuan(line.units));
    out += QLatin1Char('\n') + QStringLiteral("未导入 %1 笔").arg(leftOutCount())
           + (parts.isEmpty() ? QStringLiteral("。")
                              : QStringLiteral("：") + parts.join(QStringLiteral("；")) + QStringLiteral("。"));
    if (meanwhile > 0)
        out += QLatin1Char('\n')
               + QStringLiteral("其中 %1 笔是另一次导入在这次导入开始之后写入账本的，这次没有再导入。").arg(meanwhile);
    if (transfers.count > 0)
        out += QLatin1Char('\n')
               + QStringLiteral("另有转账 %1 笔，共 %2 元，记在自己的账户之间，不计收支。")
                     .arg(transfers.count)
                     .arg(yuan(transfers.units));
    if (firstDate.isValid()) {
        const auto month = [](const QDate &d) { return QStringLiteral("%1年%2月").arg(d.year()).arg(d.month()); };
        out += QLatin1Char('\n')
               + (month(firstDate) == month(lastDate)
                      ? QStringLiteral("导入的记录都在 %1。").arg(month(firstDate))
                      : QStringLiteral("导入的记录从 %1 到 %2。").arg(month(firstDate), month(lastDate)));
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
    QString message;
    switch (e.kind()) {
    case Kind::DiskFull:
        message = QStringLiteral("磁盘已满，没有导入任何记录，账本没有改变。请腾出磁盘空间后再导入一次。");
        break;
    case Kind::Busy:
        message =
            QStringLiteral("账本正被其他程序使用（已锁定），没有导入任何记录，账本没有改变。请等它写完后再导入一次。");
        break;
    case Kind::ReadOnly:
        message = QStringLiteral(
            "账本不能写入（文件或所在文件夹是只读的），没有导入任何记录。请检查文件和文件夹的写入权限后再导入一次。");
        break;
    default:
        message =
            QStringLiteral("账本文件在导入时被替换、移动或删除了，没有导入任何记录。请重新打开账本后再导入一次。");
        break;
    }
    return LedgerError(e.kind(), message, e.detail());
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
                              QStringLiteral("第 %1 行无法导入（%2），没有导入任何记录。").arg(r.line).arg(r.reason));
        if (!r.date.isValid())
            throw LedgerError(Kind::BadValue, QStringLiteral("第 %1 行的日期无法识别，没有导入任何记录。").arg(r.line));
    }
    LedgerBackend &backend = StoreInternal::backend(connection);
    const bool hasOrders = std::any_of(plan.rows.begin(), plan.rows.end(),
                                       [](const ImportRow &r) { return r.ticked && !r.orderNo.isEmpty(); });
    // The file gets the tables on its first import; a shared ledger has them
    // from its set-up, where the family's roles are given their rights on them.
    if (hasOrders && connection.isServer()) {
        for (const char *table : {ImportDuplicates::OrderTable, ImportDuplicates::RowTable})
            if (!backend.hasTable(table))
                throw LedgerError(
                    Kind::MissingTable,
                    QStringLiteral("%1缺少记录已导入交易的表 %2，没有导入任何记录。"
                                   "请让管理账本的人用 scripts/pg-setup-ledger 更新这个共享账本，再导入。")
                        .arg(connection.filePath(), QLatin1String(table)));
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
    connection.history()->labelStep(
        QStringLiteral("导入%1 %2 笔").arg(plan.sourceName()).arg(total + qint64(transfers.size())));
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
                throw LedgerError(e.kind(),
                                  QStringLiteral("第 %1 行的交易已经记在账本里了（可能另一个程序刚刚导入了它），"
                                                 "没有导入任何记录。请再导入一次：已导入的交易会被认出。")
                                      .arg(line),
                                  e.detail());
            throw LedgerError(e.kind(),
                              QStringLiteral("记录第 %1 行的订单号（交易订单号）时出错，没有导入任何记录。%2")
                                  .arg(line)
                                  .arg(e.message()),
                              e.detail());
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
                throw LedgerError(e.kind(),
                                  QStringLiteral("写入第 %1 行（%2%3）时出错，没有导入任何记录。%4")
                                      .arg(line)
                                      .arg(ImportText::kindName(EntryKind(k)),
                                           field.isEmpty() ? QString() : QStringLiteral("，%1").arg(field),
                                           e.message()),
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
