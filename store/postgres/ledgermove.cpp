#include "ledgermove.h"

#include "pgconnection.h"
#include "store/jet/jetconversion.h"
#include "store/messages/message.h"
#include "store/sqlite/newledgerfile.h"
#include "store/sqlite/sqlfunctions.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <vector>

namespace LedgerMove {

namespace {

using Kind = LedgerError::Kind;

// Entries per statement on the server and per progress report: large
// enough that the round trips do not count, small enough that a cancel is
// answered at once.
constexpr int Batch = 5000;

struct Table {
    const char *name;
    MessageId title;
    const char *amount;
    const char *date;
    const char *item;
    const char *remark;
};
const Table Tables[2] = {
    {"gain", MessageId::MoveIncomeTitle, "本次进帐", "进帐时间", "进帐人", "备注"},
    {"expen", MessageId::MoveExpenseTitle, "消费金额", "消费日期", "消费者", "备注"},
};

// Fills %1 to %5 with table, amount, date, item and remark. For the first table, "select count(*),
// sum(%2) from %1" becomes "select count(*), sum(本次进帐) from gain".
QByteArray sqlOf(const Table &t, const char *pattern)
{
    // Names only, never a value: the table's own column names, from above.
    const char *const names[5] = {t.name, t.amount, t.date, t.item, t.remark};
    QByteArray sql(pattern);
    for (int i = 5; i >= 1; --i)
        sql.replace(QByteArray("%") + QByteArray::number(i), names[i - 1]);
    return sql;
}

QString quoted(const QString &path) { return QStringLiteral("“%1”").arg(QFileInfo(path).absoluteFilePath()); }

// The dates the shared ledger's tables take (their CHECK).
const QRegularExpression &serverDate()
{
    // Compiled once and reused for each entry. The time part is optional but must be complete:
    // "2024-07-01" and "2024-07-01 08:30:00" match, "2024-7-1" and "2024-07-01 08:30" do not.
    static const QRegularExpression re(QStringLiteral(
        "^[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])( ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9])?$"));
    return re;
}

[[noreturn]] void cancelled(const QString &untouched)
{
    throw LedgerError(Kind::Cancelled, Message{MessageId::MoveCancelled, {untouched}});
}

// ---- The local file -------------------------------------------------------

// A connection to a ledger file, closed on every way out, with the
// program's errors for what SQLite reports.
class Db {
public:
    // The writing flag only selects which messages fail() gives; the access itself comes from
    // flags. The final check in fromServer() opens read-only but passes true, because its errors
    // concern the new ledger.
    Db(const QString &path, int flags, bool writing) : m_path(path), m_writing(writing)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        sqlite3_extended_result_codes(m_db, 1);
        // Waits up to five seconds for another program's lock before a statement fails as busy.
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Db() { sqlite3_close_v2(m_db); }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    sqlite3 *handle() const { return m_db; }

    [[noreturn]] void fail(int rc) const
    {
        const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (!m_writing) {
            if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
                throw LedgerError(Kind::NotALedger, Message{MessageId::MoveNotALedger, {quoted(m_path)}}, detail);
            if (detail.startsWith(QLatin1String("no such table")))
                throw LedgerError(Kind::MissingTable, Message{MessageId::MoveMissingTable, {quoted(m_path), detail}},
                                  detail);
            if (detail.startsWith(QLatin1String("no such column")))
                throw LedgerError(Kind::MissingColumn, Message{MessageId::MoveMissingColumn, {quoted(m_path), detail}},
                                  detail);
            throw LedgerError(Kind::Database, Message{MessageId::MoveReadFailed, {quoted(m_path)}}, detail);
        }
        switch (rc & 0xff) {
        case SQLITE_FULL: throw LedgerError(Kind::DiskFull, Message{MessageId::MoveDiskFull, {quoted(m_path)}}, detail);
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            throw LedgerError(Kind::ReadOnly, Message{MessageId::MoveFolderNotWritable, {quoted(m_path)}}, detail);
        default: throw LedgerError(Kind::Database, Message{MessageId::MoveWriteFailed, {quoted(m_path)}}, detail);
        }
    }
    void exec(const char *sql)
    {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
    }

private:
    QString m_path;
    bool m_writing;
    sqlite3 *m_db = nullptr;
};

class Query {
public:
    Query(const Db &db, const QByteArray &sql) : m_db(db)
    {
        const int rc = sqlite3_prepare_v2(db.handle(), sql.constData(), int(sql.size()), &m_st, nullptr);
        if (rc != SQLITE_OK)
            db.fail(rc);
    }
    ~Query() { sqlite3_finalize(m_st); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    sqlite3_stmt *get() const { return m_st; }
    bool next()
    {
        const int rc = sqlite3_step(m_st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            m_db.fail(rc);
        return rc == SQLITE_ROW;
    }
    void done()
    {
        next();
        sqlite3_reset(m_st);
    }
    // A stored value as Money::unitsOf() reads it; NULL is invalid.
    QVariant value(int c) const
    {
        switch (sqlite3_column_type(m_st, c)) {
        case SQLITE_NULL: return {};
        case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(m_st, c));
        case SQLITE_FLOAT: return sqlite3_column_double(m_st, c);
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_st, c)), sqlite3_column_bytes(m_st, c));
        default: return text(c);
        }
    }
    QString text(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_st, c)),
                                 sqlite3_column_bytes(m_st, c));
    }
    bool isNull(int c) const { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    void bind(int index, const QVariant &v)
    {
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(m_st, index);
        } else if (v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(m_st, index, v.toLongLong());
        } else {
            const QByteArray utf8 = v.toString().toUtf8();
            sqlite3_bind_text(m_st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
    }

private:
    const Db &m_db;
    sqlite3_stmt *m_st = nullptr;
};

QString sumText(__int128 units) { return Money::toText(units); }

// What the check compares: count and exact sum of one table.
struct Totals {
    qint64 count = 0;
    QString sum = QStringLiteral("0");
    // Sums are compared as text, so both sides must spell a value alike: "0" and "0.00" would
    // count as different. No rounding tolerance is involved.
    bool operator==(const Totals &) const = default;
};

Totals fileTotals(const Db &db, const Table &t)
{
    Query q(db, sqlOf(t, "select count(*), sum(%2) from %1"));
    q.next();
    // The sum over no rows is NULL in SQL; it becomes "0", the same text an empty table has on the
    // other side of the comparison.
    return {sqlite3_column_int64(q.get(), 0), q.isNull(1) ? QStringLiteral("0") : q.text(1)};
}

void syncPath(const QString &path, bool folder)
{
    if (const int error = NewLedgerFile::sync(path, folder))
        throw LedgerError(Kind::Database, Message{MessageId::MoveNotOnDisk, {quoted(path)}},
                          QString::fromLocal8Bit(strerror(error)));
}

// The temporary file a copy to `target` writes (NewLedgerFile).
class TemporaryLedger : public NewLedgerFile::Temporary {
public:
    explicit TemporaryLedger(const QString &target) : Temporary(target, QStringLiteral("复制中"))
    {
        if (!isOpen())
            throw LedgerError(Kind::ReadOnly,
                              Message{MessageId::MoveTemporaryNotWritable, {QFileInfo(target).absolutePath()}},
                              errorString());
    }
};

// ---- The shared ledger ----------------------------------------------------

// One element of an array literal: quoted, with '"' and '\' escaped; NULL bare.
void appendElement(QByteArray &array, const std::optional<QByteArray> &value)
{
    // BatchArrays::clear() leaves just "{", so a length of 1 means that this is the first element
    // and needs no comma.
    array += array.size() > 1 ? "," : "";
    if (!value) {
        array += "NULL";
        return;
    }
    // Quoting each value keeps a remark that reads NULL apart from a real NULL, and an empty text
    // apart from both. It also lets commas and braces through as plain characters.
    array += '"';
    for (char c : *value) {
        if (c == '"' || c == '\\')
            array += '\\';
        array += c;
    }
    array += '"';
}

// One entry as it goes to the server: the file's id, and its amount, date,
// item and remark as texts (NULL as nothing).
struct Entry {
    qint64 id = 0;
    std::optional<QByteArray> values[4];
};

// The columns of one batch, as four array literals, and its entries, so
// that an entry the server refuses can be found and named.
struct BatchArrays {
    QByteArray columns[4];
    std::vector<Entry> entries;
    int rows = 0;
    void clear()
    {
        for (QByteArray &c : columns)
            c = "{";
        entries.clear();
        rows = 0;
    }
    void add(Entry entry)
    {
        for (int c = 0; c < 4; ++c)
            appendElement(columns[c], entry.values[c]);
        entries.push_back(std::move(entry));
        ++rows;
    }
    std::vector<PgParam> params() const
    {
        std::vector<PgParam> p;
        for (const QByteArray &c : columns)
            p.push_back(PgParam{0, c + "}"}); // typed by the statement's casts
        return p;
    }
};

Totals serverTotals(PgConnection &pg, const Table &t)
{
    const PgResult r = pg.exec(sqlOf(t, "SELECT count(*), sum(%2) FROM %1"));
    return {r.value(0, 0).toLongLong(), r.isNull(0, 1) ? QStringLiteral("0") : r.value(0, 1).toString()};
}

// Rolls the server's transaction back unless it was committed.
class ServerTransaction {
public:
    ServerTransaction(PgConnection &pg, const QByteArray &begin) : m_pg(pg) { m_pg.exec(begin); }
    // Runs on every early exit after BEGIN, including a cancel or a failed comparison. A
    // destructor must not let an exception out while another is in flight, hence the catch. The
    // object is declared after its PgConnection so that it is destroyed while the connection still
    // exists.
    ~ServerTransaction()
    {
        if (m_open && m_pg.isConnected()) {
            try {
                m_pg.exec("ROLLBACK");
            } catch (const LedgerError &) {
                // Lost meanwhile: the server has rolled it back.
            }
        }
    }
    // The flag is cleared first, so a COMMIT that throws is not followed by a ROLLBACK.
    // fromServer() never calls this: its transaction only reads, and the destructor ends it.
    void commit()
    {
        m_open = false;
        m_pg.exec("COMMIT");
    }

private:
    PgConnection &m_pg;
    bool m_open = true;
};

QString idList(const std::vector<qint64> &ids, qint64 count)
{
    QStringList shown;
    for (qint64 id : ids)
        shown << QString::number(id);
    return shown.join(LedgerMessages::text(MessageId::ListSeparator))
           + (count > qint64(ids.size()) ? LedgerMessages::text(MessageId::MoveIdsMore) : QString());
}

// A shared ledger made before its amounts were checked may hold amounts
// beyond what an entry of the program holds (numeric(19,4) goes up to
// 999999999999999.9999): the copy refuses them before anything is
// written, naming the entries, instead of failing its check unexplained.
void checkServerAmounts(PgConnection &pg)
{
    const QString lowest = Money::toText(INT64_MIN);
    const QString highest = Money::toText(Money::MaxUnits);
    QStringList problems;
    for (const Table &t : Tables) {
        const PgResult r = pg.exec(sqlOf(t, "SELECT count(*) OVER (), id FROM %1 WHERE NOT (%2 BETWEEN $1 AND $2) "
                                            "ORDER BY id LIMIT 5"),
                                   {PgParam::numeric(lowest), PgParam::numeric(highest)});
        if (r.rowCount() == 0)
            continue;
        std::vector<qint64> ids;
        for (int row = 0; row < r.rowCount(); ++row)
            ids.push_back(r.value(row, 1).toLongLong());
        const qint64 count = r.value(0, 0).toLongLong();
        problems << LedgerMessages::text(MessageId::MoveAmountsOutOfRange,
                                         {LedgerMessages::text(t.title), QString::number(count), idList(ids, count)});
    }
    if (!problems.isEmpty())
        throw LedgerError(Kind::BadValue,
                          Message{MessageId::MoveServerAmountsOutOfRange,
                                  {problems.join(LedgerMessages::text(MessageId::ClauseSeparator)), lowest, highest}});
}

// Whether a stored text can go to the server as it is: PostgreSQL's text
// holds no NUL, and only UTF-8 (the file may hold other bytes that another
// program wrote, which reading them as UTF-8 would change).
bool serverTakesText(const Query &q, int c)
{
    if (q.isNull(c))
        return true;
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(q.get(), c));
    const QByteArrayView text(bytes, sqlite3_column_bytes(q.get(), c));
    return !text.contains('\0') && text.isValidUtf8();
}

// Reads the file's entries once for what the server would not take, and
// for the counts and sums the copy must reproduce.
Totals scanFile(const Db &db, const Table &t, QStringList &problems)
{
    Query q(db, sqlOf(t, "select id, %2, %3, %4, %5 from %1 order by id"));
    Totals totals;
    __int128 sum = 0;
    qint64 badAmounts = 0, badDates = 0, badTexts = 0;
    std::vector<qint64> amountIds, dateIds, textIds;
    while (q.next()) {
        ++totals.count;
        const qint64 id = sqlite3_column_int64(q.get(), 0);
        const QVariant amount = q.value(1);
        if (amount.isValid()) {
            if (const auto units = Money::unitsOf(amount))
                sum += *units;
            else if (++badAmounts <= 5)
                amountIds.push_back(id);
        }
        if (!q.isNull(2)) {
            const QString date = q.text(2);
            if (!date.trimmed().isEmpty() && !serverDate().match(date).hasMatch() && ++badDates <= 5)
                dateIds.push_back(id);
        }
        if ((!serverTakesText(q, 3) || !serverTakesText(q, 4)) && ++badTexts <= 5)
            textIds.push_back(id);
    }
    totals.sum = sumText(sum);
    const QString title = LedgerMessages::text(t.title);
    if (badAmounts)
        problems << LedgerMessages::text(MessageId::MoveAmountsUnreadable,
                                         {title, QString::number(badAmounts), idList(amountIds, badAmounts)});
    if (badDates)
        problems << LedgerMessages::text(MessageId::MoveDatesUnreadable,
                                         {title, QString::number(badDates), idList(dateIds, badDates)});
    if (badTexts)
        problems << LedgerMessages::text(MessageId::MoveTextsUnsendable,
                                         {title, QString::number(badTexts), idList(textIds, badTexts)});
    return totals;
}

// scanFile() has already refused unreadable amounts, so an empty result here stands for a stored
// NULL.
std::optional<QByteArray> amountText(const QVariant &stored)
{
    if (const auto units = Money::unitsOf(stored))
        return Money::toText(*units).toUtf8();
    return std::nullopt;
}

// With blankIsNull, a text of blanks only becomes NULL; it is used for dates. Items and remarks
// keep their blanks and empty texts as stored.
std::optional<QByteArray> plainText(const Query &q, int c, bool blankIsNull = false)
{
    if (q.isNull(c))
        return std::nullopt;
    const QString text = q.text(c);
    if (blankIsNull && text.trimmed().isEmpty())
        return std::nullopt;
    return text.toUtf8();
}

// Sends one batch. A value the server refuses (a check of its own, a text
// it cannot hold) is found among the batch's entries, each sent alone, and
// the refusal names that entry of the file; the transaction is then given
// up, so nothing is written.
void insertBatch(PgConnection &pg, const QByteArray &insert, const Table &t, const BatchArrays &batch)
{
    pg.exec("SAVEPOINT batch");
    try {
        pg.exec(insert, batch.params());
        pg.exec("RELEASE SAVEPOINT batch");
        return;
    } catch (const LedgerError &e) {
        if (e.kind() != Kind::BadValue)
            throw;
        pg.exec("ROLLBACK TO SAVEPOINT batch");
        for (const Entry &entry : batch.entries) {
            BatchArrays one;
            one.clear();
            one.add(entry);
            pg.exec("SAVEPOINT one");
            try {
                pg.exec(insert, one.params());
                pg.exec("RELEASE SAVEPOINT one");
            } catch (const LedgerError &refused) {
                if (refused.kind() != Kind::BadValue)
                    throw;
                auto shown = [](const std::optional<QByteArray> &v) {
                    return v ? LedgerMessages::text(MessageId::QuotedName, {QString::fromUtf8(*v).left(40)})
                             : LedgerMessages::text(MessageId::ValueEmpty);
                };
                throw LedgerError(Kind::BadValue,
                                  Message{MessageId::MoveEntryRefused,
                                          {pg.ledgerName(), LedgerMessages::text(t.title), QString::number(entry.id),
                                           shown(entry.values[0]), shown(entry.values[1]), shown(entry.values[2])}},
                                  refused.detail());
            }
        }
        // Each alone was taken: the refusal was of the batch as a whole.
        throw LedgerError(
            Kind::BadValue,
            Message{MessageId::MoveBatchRefused,
                    {pg.ledgerName(), LedgerMessages::text(t.title), QString::number(batch.entries.front().id),
                     QString::number(batch.entries.back().id)}},
            e.detail());
    }
}

void mismatch(const Table &t, const Totals &got, const Totals &wanted, const QString &what)
{
    if (got.count != wanted.count)
        throw LedgerError(Kind::NotALedger, Message{MessageId::MoveCountMismatch,
                                                    {LedgerMessages::text(t.title), QString::number(got.count),
                                                     QString::number(wanted.count), what}});
    throw LedgerError(Kind::NotALedger,
                      Message{MessageId::MoveSumMismatch, {LedgerMessages::text(t.title), got.sum, wanted.sum, what}});
}

} // namespace

namespace {

Summary toServer(const QString &filePath, const QString &connectionInfo, const Progress &progress, bool &opened)
{
    const QFileInfo file(filePath);
    if (!file.exists())
        throw LedgerError(Kind::FileNotFound, Message{MessageId::MoveFileNotFound, {quoted(filePath)}});
    if (!file.isFile())
        throw LedgerError(Kind::NotAFile, Message{MessageId::MoveNotAFile, {quoted(filePath)}});

    // Only read: the file is opened read-only and is never written.
    Db db(filePath, SQLITE_OPEN_READONLY, false);
    db.exec("BEGIN");
    QStringList problems;
    Totals wanted[2];
    for (int t = 0; t < 2; ++t)
        wanted[t] = scanFile(db, Tables[t], problems);
    if (!problems.isEmpty())
        throw LedgerError(Kind::BadValue, Message{MessageId::MoveFileEntriesRefused,
                                                  {problems.join(LedgerMessages::text(MessageId::ClauseSeparator))}});

    PgConnection pg;
    pg.setConnectionInfo(connectionInfo);
    pg.open();
    opened = true;
    const QString untouched = LedgerMessages::text(MessageId::MoveServerUntouched);
    ServerTransaction transaction(pg, "BEGIN");
    // Nobody else adds an entry between the look and the copy; readers go on.
    pg.exec("LOCK TABLE gain, expen IN EXCLUSIVE MODE");
    // A copy is no step to undo: the history starts with the copied ledger.
    pg.exec("SELECT set_config('ledgora.recording', 'off', true)");
    const qint64 held = serverTotals(pg, Tables[0]).count + serverTotals(pg, Tables[1]).count;
    if (held > 0)
        throw LedgerError(Kind::State,
                          Message{MessageId::MoveServerNotEmpty, {pg.ledgerName(), QString::number(held)}});

    const qint64 total = wanted[0].count + wanted[1].count;
    qint64 done = 0;
    if (progress && !progress(0, total))
        cancelled(untouched);
    for (int t = 0; t < 2; ++t) {
        const Table &table = Tables[t];
        const QByteArray insert = sqlOf(table, "INSERT INTO %1(%2, %3, %4, %5) SELECT a, d, i, r FROM "
                                               "unnest($1::numeric[], $2::text[], $3::text[], $4::text[]) "
                                               "WITH ORDINALITY AS u(a, d, i, r, n) ORDER BY n");
        Query rows(db, sqlOf(table, "select id, %2, %3, %4, %5 from %1 order by id"));
        BatchArrays batch;
        batch.clear();
        auto send = [&] {
            if (batch.rows == 0)
                return;
            insertBatch(pg, insert, table, batch);
            done += batch.rows;
            batch.clear();
            if (progress && !progress(done, total))
                cancelled(untouched);
        };
        while (rows.next()) {
            batch.add({sqlite3_column_int64(rows.get(), 0),
                       {amountText(rows.value(1)), plainText(rows, 2, true), plainText(rows, 3), plainText(rows, 4)}});
            if (batch.rows == Batch)
                send();
        }
        send();
    }

    Summary summary;
    for (int t = 0; t < 2; ++t) {
        const Totals got = serverTotals(pg, Tables[t]);
        if (!(got == wanted[t]))
            mismatch(Tables[t], got, wanted[t], LedgerMessages::text(MessageId::MoveServerUnchanged));
        summary.count[t] = got.count;
        summary.sum[t] = got.sum;
    }
    transaction.commit();
    return summary;
}

Summary fromServer(const QString &connectionInfo, const QString &filePath, const Progress &progress, bool &opened)
{
    const QFileInfo target(filePath);
    if (target.exists() || target.isSymLink())
        throw LedgerError(Kind::NotAFile, Message{MessageId::MoveTargetExists, {quoted(filePath)}});

    PgConnection pg;
    pg.setConnectionInfo(connectionInfo);
    pg.open();
    opened = true;
    // One moment of the shared ledger for the copy and its check.
    ServerTransaction transaction(pg, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    checkServerAmounts(pg);
    Totals wanted[2];
    for (int t = 0; t < 2; ++t)
        wanted[t] = serverTotals(pg, Tables[t]);
    const qint64 total = wanted[0].count + wanted[1].count;
    const QString untouched = LedgerMessages::text(MessageId::MoveFileUntouched);

    TemporaryLedger temp(filePath);
    {
        Db db(temp.path(), SQLITE_OPEN_READWRITE, true);
        // A temporary file until it is checked and renamed: a crash leaves a
        // broken temporary file, never a broken ledger, so no journal is
        // needed. It is synced as a whole before the rename.
        // (After the schema script, which sets the delivered journal mode.)
        db.exec(JetConversion::schemaScript().constData());
        db.exec("PRAGMA journal_mode = OFF");
        db.exec("PRAGMA synchronous = OFF");
        db.exec("BEGIN");
        qint64 done = 0;
        if (progress && !progress(0, total))
            cancelled(untouched);
        for (int t = 0; t < 2; ++t) {
            const Table &table = Tables[t];
            Query insert(db, sqlOf(table, "insert into %1(id, %2, %3, %4, %5) values (?, ?, ?, ?, ?)"));
            pg.exec(sqlOf(table, "DECLARE entries NO SCROLL CURSOR FOR SELECT id, %2, %3, %4, %5 FROM %1 ORDER BY id"));
            for (;;) {
                const PgResult rows = pg.exec(QByteArray("FETCH ") + QByteArray::number(Batch) + " FROM entries");
                for (int r = 0; r < rows.rowCount(); ++r) {
                    for (int c = 0; c < 5; ++c)
                        insert.bind(c + 1, rows.value(r, c));
                    insert.done();
                }
                done += rows.rowCount();
                if (progress && !progress(done, total))
                    cancelled(untouched);
                if (rows.rowCount() < Batch)
                    break;
            }
            pg.exec("CLOSE entries");
        }
        db.exec("COMMIT");
        // The delivered ledger's own journal mode, for the program that opens it.
        db.exec("PRAGMA journal_mode = DELETE");
    }

    Summary summary;
    {
        Db check(temp.path(), SQLITE_OPEN_READONLY, true);
        if (registerLedgerFunctions(check.handle()) != SQLITE_OK)
            check.fail(sqlite3_errcode(check.handle()));
        for (int t = 0; t < 2; ++t) {
            const Totals got = fileTotals(check, Tables[t]);
            if (!(got == wanted[t]))
                mismatch(Tables[t], got, wanted[t], LedgerMessages::text(MessageId::MoveFileNotWritten));
            summary.count[t] = got.count;
            summary.sum[t] = got.sum;
        }
    }
    syncPath(temp.path(), false);
    // The checked file takes its name only if nothing has taken it meanwhile.
    if (const int error = NewLedgerFile::rename(temp.path(), target.absoluteFilePath()))
        throw LedgerError(error == EEXIST ? Kind::NotAFile : Kind::Database,
                          Message{MessageId::MoveRenameFailed, {quoted(filePath)}},
                          QString::fromLocal8Bit(strerror(error)));
    temp.release();
    syncPath(target.absolutePath(), true);
    return summary;
}

// A connection lost in the middle of a copy ends it: it is not sent again
// on a new connection, and the message says what became of the target.
template<typename Work>
Summary lostEndsIt(const Work &work, const QString &untouched)
{
    bool opened = false;
    try {
        return work(opened);
    } catch (const LedgerError &e) {
        if (!opened || e.kind() != Kind::Unreachable)
            throw;
        throw LedgerError(Kind::Unreachable, Message{MessageId::MoveConnectionLost, {untouched}}, e.detail());
    }
}

} // namespace

Summary copyToServer(const QString &filePath, const QString &connectionInfo, const Progress &progress)
{
    return lostEndsIt([&](bool &opened) { return toServer(filePath, connectionInfo, progress, opened); },
                      LedgerMessages::text(MessageId::MoveServerUntouched));
}

Summary copyFromServer(const QString &connectionInfo, const QString &filePath, const Progress &progress)
{
    return lostEndsIt([&](bool &opened) { return fromServer(connectionInfo, filePath, progress, opened); },
                      LedgerMessages::text(MessageId::MoveLostUntouchedFile));
}

QString summaryText(const Summary &summary)
{
    return LedgerMessages::text(MessageId::MoveSummary,
                                {LedgerMessages::text(Tables[0].title), QString::number(summary.count[0]),
                                 summary.sum[0], LedgerMessages::text(Tables[1].title),
                                 QString::number(summary.count[1]), summary.sum[1]});
}

} // namespace LedgerMove
