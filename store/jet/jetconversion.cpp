/*
 * Builds a SQLite ledger from a JetLedger held in memory and gives it its final name. Both entry
 * points go through buildChecked(), which fills the temporary file, compares it through a second
 * connection and syncs it; they part only afterwards, one claiming a free name, the other first
 * giving the old file a second name and then replacing it. Table 0 is income and table 1 expense
 * throughout, so the statement arrays and ledger.tables must keep the same order.
 */
#include "jetconversion.h"

#include "store/sqlite/ledgercopy.h"
#include "store/sqlite/newledgerfile.h"
#include "store/sqlite/sqlfunctions.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ledgerwrites.h"
#include "store/messages/message.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace JetConversion {

namespace {

using Kind = LedgerError::Kind;

using LedgerWrites::Inserts;
using LedgerWrites::Reads;
const char *const Checks[2] = {
    "select count(*), sum(本次进帐), count(本次进帐) from gain",
    "select count(*), sum(消费金额), count(消费金额) from expen",
};

QString quoted(const QString &path) { return QStringLiteral("“%1”").arg(QFileInfo(path).absoluteFilePath()); }

// A connection to the file being written, closed on every way out.
class Db {
public:
    Db(const QString &path, int flags) : m_path(path)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        sqlite3_extended_result_codes(m_db, 1);
    }
    ~Db() { sqlite3_close_v2(m_db); }
    sqlite3 *handle() const { return m_db; }

    [[noreturn]] void fail(int rc) const
    {
        const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // The connection reports extended codes, so only the low byte tells the family: 1544, a
        // read-only folder, is 0x608 and becomes 8, SQLITE_READONLY.
        switch (rc & 0xff) {
        case SQLITE_FULL: throw LedgerError(Kind::DiskFull, Message{MessageId::ConversionDiskFull, {quoted(m_path)}});
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            throw LedgerError(Kind::ReadOnly,
                              Message{MessageId::ConversionFolderNotWritable, {quoted(m_path), detail}});
        default: throw LedgerError(Kind::Database, Message{MessageId::ConversionWriteFailed, {quoted(m_path), detail}});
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
    sqlite3 *m_db = nullptr;
};

// A prepared statement that reports its errors through the Db it was made on. It holds only a
// reference, so declare it after the Db: it is then finalized before the connection closes.
class Statement {
public:
    Statement(const Db &db, const char *sql) : m_db(db)
    {
        const int rc = sqlite3_prepare_v2(db.handle(), sql, -1, &m_st, nullptr);
        if (rc != SQLITE_OK)
            db.fail(rc);
    }
    ~Statement() { sqlite3_finalize(m_st); }
    sqlite3_stmt *get() const { return m_st; }
    int step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            m_db.fail(rc);
        return rc;
    }

private:
    const Db &m_db;
    sqlite3_stmt *m_st = nullptr;
};

// Binds an invalid QVariant as NULL and everything else as text, so a missing value and an empty
// one stay apart in the file. SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone
// when this returns.
void bindValue(sqlite3_stmt *st, int index, const QVariant &value)
{
    if (!value.isValid()) {
        sqlite3_bind_null(st, index);
        return;
    }
    const QByteArray utf8 = value.toString().toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The counterpart of bindValue(): NULL comes back as an invalid QVariant, other values as text, so
// check() compares like with like.
QVariant columnValue(sqlite3_stmt *st, int c)
{
    if (sqlite3_column_type(st, c) == SQLITE_NULL)
        return QVariant();
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

void writeFile(const JetLedger &ledger, const QString &path, const JetProgress &progress)
{
    Db db(path, SQLITE_OPEN_READWRITE);
    // The file is a temporary one until it is checked and renamed: a crash
    // leaves a broken temporary file, never a broken ledger, so writing it
    // needs no journal. It is synced as a whole before the rename.
    db.exec("PRAGMA journal_mode = OFF");
    db.exec("PRAGMA synchronous = OFF");
    const QByteArray schema = schemaScript();
    db.exec(schema.constData());
    db.exec("BEGIN");
    const qint64 total = ledger.entryCount();
    qint64 done = 0;
    for (int t = 0; t < 2; ++t) {
        // One statement per table, reset after every row. All four parameters are bound anew each
        // time, because a reset keeps the old bindings.
        Statement insert(db, Inserts[t]);
        for (const LedgerEntry &e : ledger.tables[t].entries) {
            bindValue(insert.get(), 1, e.amount);
            bindValue(insert.get(), 2, e.date);
            bindValue(insert.get(), 3, e.item);
            bindValue(insert.get(), 4, e.remark);
            insert.step();
            sqlite3_reset(insert.get());
            // done runs on across both tables, and progress is asked at every 2000th entry: with
            // 1500 incomes and 1000 expenses, once, at the 500th expense. A false answer throws
            // before COMMIT.
            if (progress && ++done % 2000 == 0 && !progress(done, total))
                throw LedgerError(Kind::Cancelled, Message{MessageId::ConversionCancelled});
        }
    }
    db.exec("COMMIT");
    // The delivered ledger's own journal mode, for the program that opens it.
    db.exec("PRAGMA journal_mode = DELETE");
}

// Reads the written file back through a connection of its own and compares
// it with what was read from the old one.
void check(const JetLedger &ledger, const QString &path)
{
    Db db(path, SQLITE_OPEN_READONLY);
    if (registerLedgerFunctions(db.handle()) != SQLITE_OK)
        db.fail(sqlite3_errcode(db.handle()));
    auto mismatch = [&](const QString &what) {
        throw LedgerError(Kind::NotALedger, Message{MessageId::ConversionMismatch, {what}});
    };
    for (int t = 0; t < 2; ++t) {
        const JetLedger::Table &table = ledger.tables[t];
        Statement sums(db, Checks[t]);
        sums.step();
        const qint64 count = sqlite3_column_int64(sums.get(), 0);
        const QVariant sum = columnValue(sums.get(), 1);
        // Also covers the row loop below: that loop notices a wrong or surplus row, but would
        // simply end early if rows were missing.
        if (count != qint64(table.entries.size()))
            mismatch(LedgerMessages::text(MessageId::ConversionMismatchCount,
                                          {table.name, QString::number(count), QString::number(table.entries.size())}));
        // A table without amounts expects empty text, which is what a NULL sum reads as, and not
        // the text of zero.
        const QString expected = table.amounts ? Money::toText(table.sumUnits) : QString();
        if (sum.toString() != expected)
            mismatch(LedgerMessages::text(MessageId::ConversionMismatchSum, {table.name, sum.toString(), expected}));
        Statement rows(db, Reads[t]);
        std::size_t i = 0;
        while (rows.step() == SQLITE_ROW) {
            const LedgerEntry read{columnValue(rows.get(), 0), columnValue(rows.get(), 1), columnValue(rows.get(), 2),
                                   columnValue(rows.get(), 3)};
            // Rows are compared by position, so Reads must return them in the order they were
            // inserted. The index test comes first, keeping entries[i] within range; the message
            // counts from 1.
            if (i >= table.entries.size() || !(read == table.entries[i]))
                mismatch(
                    LedgerMessages::text(MessageId::ConversionMismatchEntry, {table.name, QString::number(i + 1)}));
            ++i;
        }
    }
}

// Syncing a folder makes the names in it last, as syncing a file does its content. sync() gives 0
// or an errno value.
void syncPath(const QString &path, bool folder)
{
    if (const int error = NewLedgerFile::sync(path, folder))
        throw LedgerError(Kind::Database, Message{MessageId::ConversionNotOnDisk,
                                                  {quoted(path), QString::fromLocal8Bit(strerror(error))}});
}

// The temporary file a conversion to `target` writes (NewLedgerFile).
class TemporaryLedger : public NewLedgerFile::Temporary {
public:
    explicit TemporaryLedger(const QString &target) : Temporary(target, QStringLiteral("转换中"))
    {
        if (!isOpen())
            throw LedgerError(Kind::ReadOnly, Message{MessageId::ConversionTemporaryNotWritable,
                                                      {QFileInfo(target).absolutePath(), errorString()}});
    }
};

// The order matters: writeFile() has closed its connection before check() opens the file, and the
// sync comes last, making up for synchronous = OFF.
QString buildChecked(const JetLedger &ledger, TemporaryLedger &temp, const JetProgress &progress)
{
    writeFile(ledger, temp.path(), progress);
    check(ledger, temp.path());
    syncPath(temp.path(), false);
    return temp.path();
}

} // namespace

QByteArray schemaScript()
{
    QFile file(QStringLiteral(":/store/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw LedgerError(Kind::Database, Message{MessageId::ConversionSchemaMissing});
    return file.readAll();
}

// Tries the plain name, then numbers from 2 up. Only the last suffix is split off: a.b.mdb gives
// "a.b (旧版 Access 账本).mdb", and a name without a suffix gets mdb.
QString keptName(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    for (int n = 1;; ++n) {
        const QString name = folder + info.completeBaseName() + QStringLiteral(" (旧版 Access 账本")
                             + (n > 1 ? QStringLiteral(" %1").arg(n) : QString()) + QStringLiteral(").")
                             + (info.suffix().isEmpty() ? QStringLiteral("mdb") : info.suffix());
        // exists() follows links and says no for one whose target is gone, so a dangling link has
        // to be asked about separately; its name is taken all the same.
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

void writeNewLedger(const JetLedger &ledger, const QString &newPath, const JetProgress &progress)
{
    const QFileInfo target(newPath);
    if (target.exists() || target.isSymLink())
        throw LedgerError(Kind::NotAFile, Message{MessageId::ConversionTargetExists, {quoted(newPath)}});
    TemporaryLedger temp(newPath);
    buildChecked(ledger, temp, progress);
    // The checked file takes its name only if nothing has taken it meanwhile.
    if (const int error = NewLedgerFile::rename(temp.path(), target.absoluteFilePath()))
        throw LedgerError(
            error == EEXIST ? Kind::NotAFile : Kind::Database,
            Message{MessageId::ConversionRenameFailed, {quoted(newPath), QString::fromLocal8Bit(strerror(error))}});
    // The file now goes by its final name, so the temporary gives it up before syncPath() can
    // throw.
    temp.release();
    syncPath(target.absolutePath(), true);
}

QString convertInPlace(const JetLedger &ledger, const QString &path, const JetProgress &progress)
{
    const QFileInfo info(path);
    TemporaryLedger temp(path);
    buildChecked(ledger, temp, progress);

    // Keep the old file under its new name first: a second name for the
    // same file, so not one of its bytes is written. Where the file system
    // has no hard links, a synced copy, no more open than the old file.
    const QString kept = keptName(path);
    const QByteArray keptName8 = QFile::encodeName(kept);
    if (::link(QFile::encodeName(info.absoluteFilePath()).constData(), keptName8.constData()) != 0) {
        if (LedgerCopy::copyBytes(info.absoluteFilePath(), kept, LedgerCopy::fileMode(info.absoluteFilePath())) != 0)
            throw LedgerError(Kind::ReadOnly, Message{MessageId::ConversionCannotKeepOld, {quoted(kept)}});
    }
    // The old file's second name must be on disk before the rename takes the first one away;
    // otherwise a power loss between the two could lose the old ledger.
    syncPath(info.absolutePath(), true);
    // One atomic step: the name now means the new ledger.
    if (::rename(QFile::encodeName(temp.path()).constData(), QFile::encodeName(info.absoluteFilePath()).constData())
        != 0) {
        // Saved first, because QFile::remove() may change errno. Only the kept name is removed;
        // the old file still stands at path.
        const int error = errno;
        QFile::remove(kept);
        throw LedgerError(Kind::Database, Message{MessageId::ConversionRenameFailedOldKept,
                                                  {quoted(path), QString::fromLocal8Bit(strerror(error))}});
    }
    temp.release();
    syncPath(info.absolutePath(), true);
    return kept;
}

} // namespace JetConversion
