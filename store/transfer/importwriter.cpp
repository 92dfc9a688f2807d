#include "importwriter.h"

#include "ledgerconnection.h"
#include "ledgerhistory.h"
#include "money.h"
#include "storeinternal.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

namespace ImportWriter {

namespace {

using Kind = LedgerError::Kind;

struct Statement {
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

using Access = LedgerConnection::Access;

void prepare(LedgerConnection &connection, Statement &s, const char *sql, Access access = Access::Read)
{
    const int rc = sqlite3_prepare_v2(StoreInternal::handle(connection), sql, -1, &s.st, nullptr);
    if (rc != SQLITE_OK)
        throw connection.errorFor(rc, access);
}

QString columnText(sqlite3_stmt *st, int column)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(st, column)) : QString();
}

QString entryKey(EntryKind kind, std::int64_t units, const QString &date, const QString &item, const QString &remark)
{
    return QString::number(int(kind)) + QChar(0x1F) + QString::number(units) + QChar(0x1F) + date + QChar(0x1F)
           + item + QChar(0x1F) + remark;
}

bool tableExists(LedgerConnection &connection)
{
    Statement s;
    prepare(connection, s, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'imported_transaction'");
    const int rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw connection.errorFor(rc, Access::Read);
    return rc == SQLITE_ROW;
}

void bindText(sqlite3_stmt *st, int index, const QString &text)
{
    if (text.isEmpty()) {
        sqlite3_bind_null(st, index);
        return;
    }
    const QByteArray b = text.toUtf8();
    sqlite3_bind_text64(st, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

class Transaction {
public:
    explicit Transaction(LedgerConnection &c) : m_connection(c) { StoreInternal::execute(m_connection, "BEGIN IMMEDIATE"); }
    ~Transaction()
    {
        if (!m_done)
            sqlite3_exec(StoreInternal::handle(m_connection), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        StoreInternal::execute(m_connection, "COMMIT");
        m_done = true;
    }

private:
    LedgerConnection &m_connection;
    bool m_done = false;
};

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
           + (parts.isEmpty() ? QStringLiteral("。") : QStringLiteral("：") + parts.join(QStringLiteral("；")) + QStringLiteral("。"));
    return out;
}

void markDuplicates(LedgerConnection &connection, ImportPlan &plan)
{
    QSet<QString> orders;
    if (plan.source != StatementSource::Generic && tableExists(connection)) {
        Statement s;
        // An order number counts while its entry is in the ledger: once the
        // import is undone (or the entry deleted) the row may come in again.
        prepare(connection, s,
                "SELECT order_no FROM imported_transaction o WHERE source = ? AND CASE entry_table "
                "WHEN 'gain' THEN EXISTS (SELECT 1 FROM gain WHERE rowid = o.entry_id) "
                "WHEN 'expen' THEN EXISTS (SELECT 1 FROM expen WHERE rowid = o.entry_id) ELSE 1 END");
        const QByteArray key = plan.sourceKey().toUtf8();
        sqlite3_bind_text(s.st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
            orders.insert(columnText(s.st, 0));
        if (rc != SQLITE_DONE)
            throw connection.errorFor(rc, Access::Read);
    }
    const bool needEntries = std::any_of(plan.rows.begin(), plan.rows.end(),
                                         [](const ImportRow &r) { return r.orderNo.isEmpty() && r.canTick(); });
    QHash<QString, int> entries;
    if (needEntries) {
        const char *queries[2] = {"SELECT 本次进帐, 进帐时间, 进帐人, 备注 FROM gain",
                                  "SELECT 消费金额, 消费日期, 消费者, 备注 FROM expen"};
        for (int k = 0; k < 2; ++k) {
            Statement s;
            prepare(connection, s, queries[k]);
            int rc;
            while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
                const auto units = Money::parseLenient(columnText(s.st, 0).toStdString());
                if (!units)
                    continue;
                ++entries[entryKey(EntryKind(k), *units, columnText(s.st, 1).trimmed().left(10),
                                   columnText(s.st, 2), columnText(s.st, 3))];
            }
            if (rc != SQLITE_DONE)
                throw connection.errorFor(rc, Access::Read);
        }
    }
    for (ImportRow &r : plan.rows) {
        if (!r.canTick() || r.leftOut == LeftOut::Duplicate)
            continue;
        bool duplicate = false;
        if (!r.orderNo.isEmpty()) {
            duplicate = orders.contains(r.orderNo);
        } else {
            auto found = entries.find(entryKey(r.kind, r.units, r.date.toString(Qt::ISODate), r.item, r.remark));
            if (found != entries.end() && found.value() > 0) {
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
        if (r.ticked) {
            ++s.added[int(r.kind)].count;
            s.added[int(r.kind)].units += r.units;
        } else {
            auto &line = s.leftOut[r.leftOut];
            ++line.count;
            line.units += r.leftOut == LeftOut::Refund ? r.paidUnits : r.units;
        }
    }
    return s;
}

Summary write(LedgerConnection &connection, const ImportPlan &plan, const Progress &progress)
{
    Summary summary = summarize(plan);
    qint64 total = summary.addedCount();
    for (const ImportRow &r : plan.rows) {
        if (!r.ticked)
            continue;
        if (!r.canTick())
            throw LedgerError(Kind::BadValue, QStringLiteral("第 %1 行无法导入（%2），没有导入任何记录。").arg(r.line).arg(r.reason));
        if (!r.date.isValid())
            throw LedgerError(Kind::BadValue, QStringLiteral("第 %1 行的日期无法识别，没有导入任何记录。").arg(r.line));
    }
    Transaction transaction(connection);
    // The whole import is one step of the history, taken back as one.
    connection.history()->prepareWrite();
    connection.history()->labelStep(QStringLiteral("导入%1 %2 笔").arg(plan.sourceName()).arg(total));
    const QString createSql = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                             "source TEXT NOT NULL, order_no TEXT NOT NULL, "
                                             "entry_table TEXT NOT NULL, entry_id INTEGER, imported_at TEXT NOT NULL, "
                                             "PRIMARY KEY (source, order_no))")
                                  .arg(QLatin1String(OrderTable));
    const bool hasOrders = std::any_of(plan.rows.begin(), plan.rows.end(),
                                       [](const ImportRow &r) { return r.ticked && !r.orderNo.isEmpty(); });
    if (hasOrders)
        StoreInternal::execute(connection, createSql.toUtf8().constData());

    Statement insert[2];
    prepare(connection, insert[int(EntryKind::Income)],
            "INSERT INTO gain (本次进帐, 进帐时间, 进帐人, 备注) VALUES (?, ?, ?, ?)", Access::Write);
    prepare(connection, insert[int(EntryKind::Expense)],
            "INSERT INTO expen (消费金额, 消费日期, 消费者, 备注) VALUES (?, ?, ?, ?)", Access::Write);
    Statement order;
    if (hasOrders)
        prepare(connection, order,
                "INSERT OR REPLACE INTO imported_transaction (source, order_no, entry_table, entry_id, imported_at) "
                "VALUES (?, ?, ?, ?, ?)", Access::Write);
    const QByteArray sourceKey = plan.sourceKey().toUtf8();
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();

    qint64 done = 0;
    for (const ImportRow &r : plan.rows) {
        if (!r.ticked)
            continue;
        sqlite3_stmt *st = insert[int(r.kind)].st;
        sqlite3_reset(st);
        const std::string amount = Money::format(r.units);
        sqlite3_bind_text(st, 1, amount.data(), int(amount.size()), SQLITE_TRANSIENT);
        const QByteArray date = r.date.toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, 2, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        bindText(st, 3, r.item);
        bindText(st, 4, r.remark);
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) {
            const LedgerError e = connection.errorFor(rc, Access::Write);
            const QString field = fieldNamedIn(e.message() + QLatin1Char(' ') + e.detail());
            throw LedgerError(e.kind(), QStringLiteral("写入第 %1 行（%2%3）时出错，没有导入任何记录。%4")
                                            .arg(r.line)
                                            .arg(ImportText::kindName(r.kind),
                                                 field.isEmpty() ? QString() : QStringLiteral("，%1").arg(field), e.message()),
                              e.detail());
        }
        if (!r.orderNo.isEmpty()) {
            sqlite3_reset(order.st);
            sqlite3_bind_text(order.st, 1, sourceKey.constData(), int(sourceKey.size()), SQLITE_TRANSIENT);
            const QByteArray no = r.orderNo.toUtf8();
            sqlite3_bind_text(order.st, 2, no.constData(), int(no.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(order.st, 3, r.kind == EntryKind::Income ? "gain" : "expen", -1, SQLITE_STATIC);
            sqlite3_bind_int64(order.st, 4, sqlite3_last_insert_rowid(StoreInternal::handle(connection)));
            sqlite3_bind_text(order.st, 5, now.constData(), int(now.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(order.st);
            if (rc != SQLITE_DONE) {
                const LedgerError e = connection.errorFor(rc, Access::Write);
                throw LedgerError(e.kind(), QStringLiteral("记录第 %1 行的订单号（交易订单号）时出错，没有导入任何记录。%2")
                                                .arg(r.line)
                                                .arg(e.message()),
                                  e.detail());
            }
        }
        ++done;
        if (progress && (done % 2000 == 0) && !progress(done, total)) {
            summary.cancelled = true;
            return summary; // the transaction rolls back
        }
    }
    if (progress && !progress(done, total)) {
        summary.cancelled = true;
        return summary;
    }
    transaction.commit();
    connection.announceRewrite({QStringLiteral("gain"), QStringLiteral("expen")});
    return summary;
}

} // namespace ImportWriter
