/*
 * Compares a plan with the ledger, sums it up and writes it. markDuplicates() changes the ticks,
 * and summarize() and write() follow them, so it has to run first for known rows to stay out.
 * write() checks the ticked rows, opens one transaction, inserts entries chunk by chunk and
 * records the order numbers with the keys those inserts returned. A later markDuplicates() reads
 * these records back to find what was imported. Arrays of two are indexed by EntryKind throughout:
 * 0 is income in gain, 1 is expense in expen.
 */
#include "importwriter.h"

#include "ledgerconnection.h"
#include "ledgerhistory.h"
#include "money.h"
#include "ledgerbackend.h"
#include "storeinternal.h"

#include <QDateTime>
#include <QHash>
#include <QSet>


namespace ImportWriter {

namespace {

using Kind = LedgerError::Kind;
using Access = LedgerConnection::Access;

QString cellText(const RowStore &rows, int row, int column)
{
    const CellView c = rows.cell(row, column);
    if (c.type == CellView::Text)
        return QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size()));
    // NULL reads as empty text, so an entry stored without a remark matches a row whose remark is
    // empty.
    return c.isNull() ? QString() : c.toVariant().toString();
}

// Two entries are equal when their keys are. The separator 0x1F keeps neighbouring fields apart:
// item "ab" with remark "c" must not give the same key as item "a" with remark "bc".
QString entryKey(EntryKind kind, std::int64_t units, const QString &date, const QString &item, const QString &remark)
{
    return QString::number(int(kind)) + QChar(0x1F) + QString::number(units) + QChar(0x1F) + date + QChar(0x1F)
           + item + QChar(0x1F) + remark;
}

// The column that identifies an entry: the table's key, or the file's rowid
// for a table made without one.
QByteArray entryKeyColumn(LedgerBackend &backend, const char *table)
{
    const QByteArray key = backend.keyColumn(table);
    return key.isEmpty() ? QByteArray("rowid") : '"' + key + '"';
}

void readAll(LedgerBackend &backend, const QByteArray &sql, RowStore &rows)
{
    std::vector<LedgerBackend::Field> fields;
    backend.read(QString::fromUtf8(sql), {}, fields, rows);
}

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
    const std::pair<const char *, const char *> fields[] = {
        {"本次进帐", "金额"}, {"消费金额", "金额"}, {"进帐时间", "日期"}, {"消费日期", "日期"},
        {"进帐人", "项目"},   {"消费者", "项目"},   {"备注", "备注"},
    };
    // The first column found in the message decides. When none is found the result is empty, and
    // the error names the row without a field.
    for (const auto &[column, field] : fields)
        if (message.contains(QString::fromUtf8(column)))
            return QString::fromUtf8(field);
    return {};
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
    QString out = QStringLiteral("已导入 %1 笔：收入 %2 笔，共 %3 元；消费 %4 笔，共 %5 元。")
                      .arg(addedCount())
                      .arg(added[int(EntryKind::Income)].count)
                      .arg(yuan(added[int(EntryKind::Income)].units))
                      .arg(added[int(EntryKind::Expense)].count)
                      .arg(yuan(added[int(EntryKind::Expense)].units));
    QStringList parts;
    // The map is sorted by its key, so the reasons appear in the order LeftOut declares them.
    for (const auto &[reason, line] : leftOut)
        parts << QStringLiteral("%1 %2 笔，共 %3 元").arg(leftOutName(reason)).arg(line.count).arg(yuan(line.units));
    out += QLatin1Char('\n') + QStringLiteral("未导入 %1 笔").arg(leftOutCount())
           + (parts.isEmpty() ? QStringLiteral("。") : QStringLiteral("：") + parts.join(QStringLiteral("；")) + QStringLiteral("。"));
    return out;
}

// Rows with an order number are judged by that number alone, the others by comparing whole
// entries. Rows that are unticked but could be ticked are checked too, so their reason may change
// to Duplicate.
void markDuplicates(LedgerConnection &connection, ImportPlan &plan)
{
    LedgerBackend &backend = StoreInternal::backend(connection);
    QSet<QString> orders;
    // Without the table no order number has been recorded yet, so the set stays empty and no
    // numbered row is a duplicate. In the query, a record naming some other entry table counts as
    // still present.
    if (plan.source != StatementSource::Generic && backend.hasTable(OrderTable)) {
        // An order number counts while its entry is in the ledger: once the
        // import is undone (or the entry deleted) the row may come in again.
        // The source is compared here: a read binds whole numbers only.
        const QByteArray sql = "SELECT source, order_no FROM imported_transaction o WHERE CASE entry_table "
                               "WHEN 'gain' THEN EXISTS (SELECT 1 FROM gain WHERE " + entryKeyColumn(backend, "gain")
                               + " = o.entry_id) WHEN 'expen' THEN EXISTS (SELECT 1 FROM expen WHERE "
                               + entryKeyColumn(backend, "expen") + " = o.entry_id) ELSE true END";
        RowStore rows;
        readAll(backend, sql, rows);
        const QString key = plan.sourceKey();
        for (int r = 0; r < rows.rowCount(); ++r)
            if (cellText(rows, r, 0) == key)
                orders.insert(cellText(rows, r, 1));
    }
    // Comparing entries means reading both tables whole, which is skipped when each row that could
    // be ticked has an order number.
    const bool needEntries = std::any_of(plan.rows.begin(), plan.rows.end(),
                                         [](const ImportRow &r) { return r.orderNo.isEmpty() && r.canTick(); });
    QHash<QString, int> entries;
    if (needEntries) {
        // The order of the queries must follow EntryKind, since k is cast to the kind in the key.
        // Both select amount, date, item and remark in that order.
        const char *queries[2] = {"SELECT 本次进帐, 进帐时间, 进帐人, 备注 FROM gain",
                                  "SELECT 消费金额, 消费日期, 消费者, 备注 FROM expen"};
        for (int k = 0; k < 2; ++k) {
            RowStore rows;
            readAll(backend, queries[k], rows);
            for (int r = 0; r < rows.rowCount(); ++r) {
                // An entry whose amount cannot be parsed has no units to compare and so matches no
                // row.
                const auto units = Money::parseLenient(cellText(rows, r, 0).toStdString());
                if (!units)
                    continue;
                // Only the first ten characters of the date count: "2024-05-01 12:30" becomes
                // "2024-05-01", the form a row's date takes below. The value is the number of
                // equal entries.
                ++entries[entryKey(EntryKind(k), *units, cellText(rows, r, 1).trimmed().left(10), cellText(rows, r, 2),
                                   cellText(rows, r, 3))];
            }
        }
    }
    for (ImportRow &r : plan.rows) {
        // Rows marked earlier are passed over, so a tick the user has put back on a duplicate
        // survives another call.
        if (!r.canTick() || r.leftOut == LeftOut::Duplicate)
            continue;
        bool duplicate = false;
        if (!r.orderNo.isEmpty()) {
            duplicate = orders.contains(r.orderNo);
        } else {
            auto found = entries.find(entryKey(r.kind, r.units, r.date.toString(Qt::ISODate), r.item, r.remark));
            if (found != entries.end() && found.value() > 0) {
                // Each match uses up one entry: with one in the ledger the count falls from 1 to
                // 0, and a second equal row finds nothing left.
                --found.value();
                duplicate = true;
            }
        }
        if (duplicate) {
            r.leftOut = LeftOut::Duplicate;
            r.reason = r.orderNo.isEmpty() ? QStringLiteral("账本中已有相同的记录") : QStringLiteral("已导入过（订单号 %1）").arg(r.orderNo);
            r.ticked = false;
        }
    }
}

Summary summarize(const ImportPlan &plan)
{
    Summary s;
    for (const ImportRow &r : plan.rows) {
        // The tick alone decides. A row ticked against its reason counts as added, and one
        // unticked by hand is left out under None.
        if (r.ticked) {
            ++s.added[int(r.kind)].count;
            s.added[int(r.kind)].units += r.units;
        } else {
            auto &line = s.leftOut[r.leftOut];
            ++line.count;
            // A refund is reported by what was paid before refunds came off, as units holds only
            // the amount to store.
            line.units += r.leftOut == LeftOut::Refund ? r.paidUnits : r.units;
        }
    }
    return s;
}

Summary write(LedgerConnection &connection, const ImportPlan &plan, const Progress &progress)
{
    Summary summary = summarize(plan);
    qint64 total = summary.addedCount();
    // All ticked rows are checked before the transaction begins, so a bad one stops the import
    // before any write. A tick does not make an unreadable row importable.
    for (const ImportRow &r : plan.rows) {
        if (!r.ticked)
            continue;
        if (!r.canTick())
            throw LedgerError(Kind::BadValue, QStringLiteral("第 %1 行无法导入（%2），没有导入任何记录。").arg(r.line).arg(r.reason));
        if (!r.date.isValid())
            throw LedgerError(Kind::BadValue, QStringLiteral("第 %1 行的日期无法识别，没有导入任何记录。").arg(r.line));
    }
    LedgerBackend &backend = StoreInternal::backend(connection);
    const bool hasOrders = std::any_of(plan.rows.begin(), plan.rows.end(),
                                       [](const ImportRow &r) { return r.ticked && !r.orderNo.isEmpty(); });
    // The file gets the table on its first import; a shared ledger has it
    // from its set-up, where the family's roles are given their rights on it.
    if (hasOrders && connection.isServer() && !backend.hasTable(OrderTable))
        throw LedgerError(Kind::MissingTable,
                          QStringLiteral("%1缺少记录订单号的表 imported_transaction，没有导入任何记录。"
                                         "请让管理账本的人用 scripts/pg-setup-ledger 更新这个共享账本，再导入。")
                              .arg(connection.filePath()));
    // From here on, each return or exception before commit() undoes everything, including chunks
    // already inserted.
    LedgerBackend::Transaction transaction(backend);
    // The whole import is one step of the history, taken back as one (the
    // back end's begin() has made the history ready for it).
    connection.history()->labelStep(QStringLiteral("导入%1 %2 笔").arg(plan.sourceName()).arg(total));
    // The table is made inside the transaction, so a first import that is rolled back takes it
    // away again.
    if (hasOrders && !connection.isServer())
        StoreInternal::execute(connection, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                                          "source TEXT NOT NULL, order_no TEXT NOT NULL, "
                                                          "entry_table TEXT NOT NULL, entry_id INTEGER, imported_at TEXT NOT NULL, "
                                                          "PRIMARY KEY (source, order_no))")
                                               .arg(QLatin1String(OrderTable))
                                               .toUtf8()
                                               .constData());

    // The values every order row shares, made once.
    const QByteArray sourceKey = plan.sourceKey().toUtf8();
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
    const QByteArray tableNames[2] = {"gain", "expen"};
    const char *tables[2] = {"gain", "expen"};
    const std::vector<QByteArray> columns[2] = {{"本次进帐", "进帐时间", "进帐人", "备注"},
                                                {"消费金额", "消费日期", "消费者", "备注"}};

    // In chunks, so that progress is told and a cancel is heard between them.
    constexpr qsizetype Chunk = 2000;
    qint64 done = 0;
    std::size_t next = 0;
    while (next < plan.rows.size()) {
        LedgerBackend::RowsInsert entries[2];
        std::vector<const ImportRow *> of[2];
        LedgerBackend::RowsInsert order;
        order.table = OrderTable;
        order.columns = {"source", "order_no", "entry_table", "entry_id", "imported_at"};
        // An order number may still have a record whose entry was deleted. Importing it again
        // replaces that record, so it points to the new entry instead of breaking the primary key.
        order.replaceOn = {"source", "order_no"};
        for (int k = 0; k < 2; ++k) {
            entries[k].table = tables[k];
            entries[k].columns = columns[k];
            entries[k].values.reserve(std::size_t(Chunk) * 4);
        }
        order.values.reserve(std::size_t(Chunk) * 5);
        qsizetype taken = 0;
        // Only ticked rows count towards the chunk; unticked ones are stepped over, and next
        // carries on from there in the following round.
        for (; next < plan.rows.size() && taken < Chunk; ++next) {
            const ImportRow &r = plan.rows[next];
            if (!r.ticked)
                continue;
            // Values lie flat, four to a row, and must be added in the order of the columns named
            // above.
            auto &values = entries[int(r.kind)].values;
            values.emplace_back(QByteArray::fromStdString(Money::format(r.units)));
            values.emplace_back(r.date.toString(Qt::ISODate).toUtf8());
            values.push_back(textOrNull(r.item));
            values.push_back(textOrNull(r.remark));
            // The pointers run parallel to the inserted rows: position i here is row i of the
            // insert, the one that keys[i] and failed refer to.
            of[int(r.kind)].push_back(&r);
            ++taken;
        }
        // Entries go in before their order records, because entry_id is known only once the insert
        // has returned the keys.
        for (int k = 0; k < 2; ++k) {
            if (of[k].empty())
                continue;
            std::vector<qint64> keys;
            qsizetype failed = -1;
            try {
                backend.insertRows(entries[k], &keys, &failed);
            } catch (const LedgerError &e) {
                const QString field = fieldNamedIn(e.message() + QLatin1Char(' ') + e.detail());
                // When the back end cannot say which row failed, the first row of this kind in the
                // chunk is named.
                const int line = failed >= 0 ? of[k][std::size_t(failed)]->line : of[k].front()->line;
                throw LedgerError(e.kind(), QStringLiteral("写入第 %1 行（%2%3）时出错，没有导入任何记录。%4")
                                                .arg(line)
                                                .arg(ImportText::kindName(EntryKind(k)),
                                                     field.isEmpty() ? QString() : QStringLiteral("，%1").arg(field), e.message()),
                                  e.detail());
            }
            for (std::size_t i = 0; i < of[k].size(); ++i) {
                const ImportRow &r = *of[k][i];
                if (r.orderNo.isEmpty())
                    continue;
                order.values.push_back(sourceKey);
                order.values.emplace_back(r.orderNo.toUtf8());
                order.values.push_back(tableNames[k]);
                order.values.emplace_back(QByteArray::number(keys[i]));
                order.values.push_back(now);
            }
        }
        if (!order.values.empty()) {
            qsizetype failed = -1;
            try {
                backend.insertRows(order, nullptr, &failed);
            } catch (const LedgerError &e) {
                // Each record has five values with order_no second, so failed record 2 has its
                // number at index 2 * 5 + 1 = 11.
                const QString orderNo =
                    failed >= 0 ? QString::fromUtf8(order.values[std::size_t(failed) * 5 + 1].value_or(QByteArray())) : QString();
                int line = 0;
                for (const ImportRow &r : plan.rows)
                    if (r.ticked && r.orderNo == orderNo) {
                        line = r.line;
                        break;
                    }
                throw LedgerError(e.kind(), QStringLiteral("记录第 %1 行的订单号（交易订单号）时出错，没有导入任何记录。%2")
                                                .arg(line)
                                                .arg(e.message()),
                                  e.detail());
            }
        }
        done += taken;
        // Asked only while rows remain; the call after the loop covers the end, and also a plan
        // without rows.
        if (progress && next < plan.rows.size() && !progress(done, total)) {
            // The counts in a cancelled summary tell what would have been added, not what is in
            // the ledger.
            summary.cancelled = true;
            return summary; // the transaction rolls back
        }
    }
    if (progress && !progress(done, total)) {
        summary.cancelled = true;
        return summary;
    }
    transaction.commit();
    // Announced only after the commit, so that whoever reads the tables again on this signal finds
    // the new entries.
    connection.announceRewrite({QStringLiteral("gain"), QStringLiteral("expen")});
    return summary;
}

} // namespace ImportWriter
