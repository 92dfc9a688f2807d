/*
 * Makes, lists, thins, checks and restores copies of a ledger, kept in a folder beside it. A
 * backup is copied into a temporary file, checked, summed up and synced, and only then renamed to
 * its final name. list() reads time and reason from the names and the sums from a small summary
 * file beside each backup; thin(), newestGood() and unchangedSinceNewest() build on it. restore()
 * first backs up the present ledger, then copies the chosen backup into it, or replaces the file
 * whole when the ledger is damaged or missing.
 */
#include "backups.h"

#include "store/messages/message.h"
#include "store/sqlite/ledgercopy.h"
#include "store/sqlite/sqlfunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = LedgerError::Kind;

// Every name is made from the ledger's own name ("Ledgora" for
// Ledgora.mdb), so that ledgers kept side by side in one folder never see
// each other's backups.
QString folderName(const QString &stem) { return stem + QStringLiteral(" 备份"); }
QString temporaryPrefix(const QString &stem) { return stem + QStringLiteral(" 备份中 "); }
const QString TemporarySuffix = QStringLiteral(".tmp");
const QString StampFormat = QStringLiteral("yyyy-MM-dd HHmmss");

QString quoted(const QString &s) { return QStringLiteral("“%1”").arg(s); }

// "Ledgora 2026-12-21 103000 手动.mdb": the time, then an optional reason.
QRegularExpression finalNamePattern(const QString &stem)
{
    // Group 1 is the time and group 2 the reason, empty when there is none. The stem is escaped
    // because a dot or a plus sign in it would mean something else in a pattern.
    return QRegularExpression(u'^' + QRegularExpression::escape(stem)
                              + QStringLiteral(" (\\d{4}-\\d{2}-\\d{2} \\d{6})(?: (.+))?\\.mdb$"));
}

QString summaryPathFor(const QString &backupPath)
{
    const QFileInfo info(backupPath);
    return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".summary"));
}

// An error of the step `where` ("备份", "恢复备份"): the whole sentence
// ("备份没有完成：…"), and the reason alone for a caller that names the step
// in words of its own.
BackupError stepError(Kind kind, const QString &where, const QString &reason, const QString &detail)
{
    return BackupError(kind, LedgerMessages::text(MessageId::StepNotDone, {where, reason}), detail, reason);
}

// The error for an SQLite result code met while making or restoring a backup.
BackupError sqliteError(int rc, sqlite3 *db, const QString &where)
{
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // The low byte of an extended code is its primary code, so one case covers its variants. The
    // SQLITE_IOERR case looks at the full code to tell failed writes and syncs from other errors.
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return {Kind::DiskFull, LedgerMessages::text(MessageId::DiskFullStepNotDone, {where}), detail,
                LedgerMessages::text(MessageId::DiskFull)};
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return stepError(Kind::ReadOnly, where, LedgerMessages::text(MessageId::FileOrFolderNotWritable), detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return stepError(Kind::Busy, where, LedgerMessages::text(MessageId::LedgerBusyTryLater), detail);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return stepError(Kind::NotALedger, where, LedgerMessages::text(MessageId::LedgerDamagedOrNotLedger), detail);
    case SQLITE_IOERR:
        if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC)
            return stepError(Kind::DiskFull, where, LedgerMessages::text(MessageId::DiskWriteFailed), detail);
        return stepError(Kind::Database, where, LedgerMessages::text(MessageId::FileReadWriteFailed), detail);
    default: return stepError(Kind::Database, where, LedgerMessages::text(MessageId::DatabaseFailed), detail);
    }
}

BackupError fileError(const QString &where, const QString &path, int error)
{
    const QString detail = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    if (error == ENOSPC || error == EDQUOT)
        return {Kind::DiskFull, LedgerMessages::text(MessageId::DiskFullStepNotDone, {where}), detail,
                LedgerMessages::text(MessageId::DiskFull)};
    if (error == EACCES || error == EPERM || error == EROFS)
        return stepError(Kind::ReadOnly, where,
                         LedgerMessages::text(MessageId::FolderNotWritable, {quoted(QFileInfo(path).absolutePath())}),
                         detail);
    return stepError(Kind::Database, where, LedgerMessages::text(MessageId::FileNotWritable, {quoted(path)}), detail);
}

// A connection that closes itself.
class Connection {
public:
    // SQLite usually hands out a connection even when opening fails, and the destructor does not
    // run after a throw here, so it is closed by hand, after its error message has been read.
    Connection(const QString &path, int flags, const QString &where)
    {
        const int rc =
            sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const BackupError e = sqliteError(rc, m_db, where);
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw e;
        }
        // sqliteError() needs extended codes to recognize SQLITE_IOERR_WRITE and
        // SQLITE_IOERR_FSYNC.
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    void close()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3 *db() const { return m_db; }
    void exec(const char *sql, const QString &where)
    {
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw sqliteError(rc, m_db, where);
    }
    // The first column of the first row as text; empty for none.
    QString text(const char *sql, int *rcOut = nullptr) const
    {
        // A failed prepare leaves st null, which finalize accepts. NULL, no row and an error all
        // give an empty text, so a caller that must tell an error apart passes rcOut.
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        QString v;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                if (const auto *t = sqlite3_column_text(st, 0))
                    v = QString::fromUtf8(reinterpret_cast<const char *>(t));
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        if (rcOut)
            *rcOut = rc;
        return v;
    }

private:
    sqlite3 *m_db = nullptr;
};

// The header's file change counter (bytes 24 to 27), which every commit
// changes; 0 when the file cannot be read.
quint32 changeCounter(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The four bytes are stored with the highest first: 00 00 01 02 reads as 258.
    const QByteArray h = f.read(28);
    if (h.size() < 28)
        return 0;
    return (quint32(quint8(h[24])) << 24) | (quint32(quint8(h[25])) << 16) | (quint32(quint8(h[26])) << 8)
           | quint8(h[27]);
}

void syncFile(const QString &path, const QString &where)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fileError(where, path, errno);
    const int rc = ::fsync(fd);
    // errno is kept before close(), which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        throw fileError(where, path, error);
}

// A rename is on disk once its folder is synced.
void syncFolder(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void renameFile(const QString &from, const QString &to, const QString &where)
{
    // rename() replaces an existing target in one step but works only within one filesystem, so a
    // temporary has to lie in the folder of its target.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw fileError(where, to, errno);
}

// Writes a small file under a temporary name, syncs it and renames it.
void writeWhole(const QString &path, const QString &temporary, const QByteArray &bytes, mode_t mode,
                const QString &where)
{
    QFile::remove(temporary);
    const int fd = LedgerCopy::create(temporary, mode);
    if (fd < 0)
        throw fileError(where, temporary, errno);
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        // A write may take only part of the bytes, so the loop goes on from done. An interrupted
        // write is tried again, and one that takes nothing counts as a full disk.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = ENOSPC;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        QFile::remove(temporary);
        throw fileError(where, temporary, error);
    }
    // The rename comes after the sync, so the final name does not come to stand for bytes that a
    // power cut could still lose.
    renameFile(temporary, path, where);
}

LedgerSummary summarizeOpen(Connection &c, const QString &where)
{
    if (registerLedgerFunctions(c.db()) != SQLITE_OK)
        throw sqliteError(sqlite3_errcode(c.db()), c.db(), where);
    LedgerSummary s;
    int rc = SQLITE_OK;
    auto number = [&](const char *sql) {
        const QString v = c.text(sql, &rc);
        if (rc != SQLITE_OK)
            throw sqliteError(rc, c.db(), where);
        return v;
    };
    s.incomeCount = number("SELECT count(*) FROM gain").toLongLong();
    s.expenseCount = number("SELECT count(*) FROM expen").toLongLong();
    const QString gainSum = number("SELECT sum(本次进帐) FROM gain");
    const QString expenSum = number("SELECT sum(消费金额) FROM expen");
    // An empty sum, as from a table without rows, becomes “0”, because readSummary() refuses a
    // summary whose sum is empty.
    s.incomeSum = gainSum.isEmpty() ? QStringLiteral("0") : gainSum;
    s.expenseSum = expenSum.isEmpty() ? QStringLiteral("0") : expenSum;
    return s;
}

QJsonObject summaryJson(const BackupInfo &b)
{
    QJsonObject o;
    // Counts and sizes are written as text, since a JSON number is commonly read as a double,
    // which is not exact above 2^53; readSummary() parses them back as integers.
    o.insert(QStringLiteral("incomeCount"), QString::number(b.summary.incomeCount));
    o.insert(QStringLiteral("expenseCount"), QString::number(b.summary.expenseCount));
    o.insert(QStringLiteral("incomeSum"), b.summary.incomeSum);
    o.insert(QStringLiteral("expenseSum"), b.summary.expenseSum);
    o.insert(QStringLiteral("sourceCounter"), QString::number(b.sourceCounter));
    o.insert(QStringLiteral("sourceSize"), QString::number(b.sourceSize));
    o.insert(QStringLiteral("size"), QString::number(b.size));
    return o;
}

// Reads a summary written for this very file (its size must match).
bool readSummary(BackupInfo &b)
{
    QFile f(summaryPathFor(b.path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject o = QJsonDocument::fromJson(f.read(4096)).object();
    // The size ties the summary to its backup: if the file's length has changed since, this fails
    // and list() sums the backup up anew.
    bool ok = o.value(QStringLiteral("size")).toString().toLongLong() == b.size;
    auto number = [&](const char *key) {
        bool good = false;
        const qint64 v = o.value(QLatin1String(key)).toString().toLongLong(&good);
        ok = ok && good;
        return v;
    };
    b.summary.incomeCount = number("incomeCount");
    b.summary.expenseCount = number("expenseCount");
    b.sourceCounter = quint32(number("sourceCounter"));
    b.sourceSize = number("sourceSize");
    b.summary.incomeSum = o.value(QStringLiteral("incomeSum")).toString();
    b.summary.expenseSum = o.value(QStringLiteral("expenseSum")).toString();
    ok = ok && !b.summary.incomeSum.isEmpty() && !b.summary.expenseSum.isEmpty();
    // Fields read from a refused summary must not stay behind, so b goes back to what list() took
    // from the name and the file: path, time, reason and size.
    if (!ok) {
        BackupInfo blank;
        blank.path = b.path;
        blank.taken = b.taken;
        blank.reason = b.reason;
        blank.size = b.size;
        b = blank;
    }
    return ok;
}

// Signal 0 sends nothing and only tests whether the process exists; EPERM means that it exists but
// belongs to another user. The test for pid > 0 comes first because 0 and negative numbers address
// process groups, and a text that is no number arrives here as 0.
bool processAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

void copyPages(sqlite3 *to, sqlite3 *from, int pagesPerStep, const Backups::Progress &progress, const QString &where)
{
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw sqliteError(sqlite3_errcode(to), to, where);
    int rc = SQLITE_OK;
    int waits = 0;
    for (;;) {
        // A positive pagesPerStep copies in portions, a negative one copies all that is left at
        // once. If another program changes the source between two steps, SQLite starts the copy
        // over, so the progress can go back.
        rc = sqlite3_backup_step(b, pagesPerStep);
        if (progress && (rc == SQLITE_OK || rc == SQLITE_DONE)) {
            const int total = sqlite3_backup_pagecount(b);
            progress(total - sqlite3_backup_remaining(b), total);
        }
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_OK)
            continue;
        // Another program writing: wait for it as a busy timeout would.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 250) {
            // At most 249 waits of 20 ms, about 5 seconds over the whole copy, close to the busy
            // timeout set in Connection.
            QThread::msleep(20);
            continue;
        }
        break;
    }
    // This has to run after a failure too, to release the backup object. The error is then read
    // from the destination, where SQLite keeps the errors of a backup.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw sqliteError(rc, to, where);
    const int finished = sqlite3_errcode(to);
    if (finished != SQLITE_OK && finished != SQLITE_DONE)
        throw sqliteError(finished, to, where);
}

} // namespace

Backups::Backups(const QString &ledgerPath, Clock clock)
    : m_ledger(QFileInfo(ledgerPath).absoluteFilePath()), m_clock(std::move(clock))
{
}

QDateTime Backups::now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

QString Backups::stem() const { return QFileInfo(m_ledger).completeBaseName(); }

QString Backups::folder() const { return QFileInfo(m_ledger).dir().filePath(folderName(stem())); }

QString Backups::finalName(const QDateTime &taken, const QString &reason) const
{
    QString r = reason;
    // A slash would be read as a folder, and simplified() turns line breaks and runs of spaces
    // into single spaces.
    r.replace(u'/', u'_');
    r = r.simplified();
    const QString base = stem() + u' ' + taken.toString(StampFormat);
    const QDir dir(folder());
    // Counts up until a name is free: a second backup with the same second and reason becomes
    // “Ledgora 2026-12-21 103000 手动 #2.mdb”, which the pattern used by list() still accepts.
    for (int n = 1;; ++n) {
        QString name = base;
        if (!r.isEmpty())
            name += u' ' + r;
        if (n > 1)
            name += QStringLiteral(" #%1").arg(n);
        name += QStringLiteral(".mdb");
        if (!QFileInfo::exists(dir.filePath(name)))
            return dir.filePath(name);
    }
}

// A temporary file is named after the process that writes it; one whose
// process is gone is what a kill left behind.
void Backups::removeStaleTemporaries() const
{
    const QDir dir(folder());
    const QString prefix = temporaryPrefix(stem());
    const QStringList names = dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        // Cuts the process number out of both kinds of temporary: “Ledgora 备份中 1234.tmp” and
        // “Ledgora 备份中 1234 summary.tmp” both give 1234. Files with this process's own number are
        // removed too, so one process must make only one backup of a ledger at a time.
        const QString pid = name.mid(prefix.size()).section(u' ', 0, 0).section(u'.', 0, 0);
        if (!processAlive(pid.toLongLong()) || pid.toLongLong() == qint64(::getpid()))
            QFile::remove(dir.filePath(name));
    }
}

// Thinning runs once the new backup is in place, so it is already counted when old ones are let
// go. If making it throws, nothing is thinned.
BackupInfo Backups::make(const QString &reason, const Progress &progress)
{
    BackupInfo info = makeUnthinned(reason, progress);
    thin();
    return info;
}

BackupInfo Backups::makeUnthinned(const QString &reason, const Progress &progress)
{
    const QString where = LedgerMessages::text(MessageId::StepBackup);
    QDir dir(folder());
    const bool folderIsNew = !dir.exists();
    if (const int error = LedgerCopy::makeFolder(folder(), LedgerCopy::folderMode(m_ledger)))
        throw fileError(where, folder(), error);
    if (folderIsNew)
        syncFolder(QFileInfo(m_ledger).absolutePath());
    removeStaleTemporaries();
    const QString temporary = dir.filePath(temporaryPrefix(stem()) + QString::number(::getpid()) + TemporarySuffix);
    QFile::remove(temporary);
    const mode_t mode = LedgerCopy::fileMode(m_ledger);

    BackupInfo info;
    info.taken = now();
    info.reason = reason;
    // Counter and size are read before the copy. A commit during the copy then leaves the older
    // counter in the summary, and unchangedSinceNewest() answers false instead of passing over
    // that change.
    info.sourceCounter = changeCounter(m_ledger);
    info.sourceSize = QFileInfo(m_ledger).size();
    // restore() relies on the kind FileNotFound to go on when there is no present ledger to back
    // up.
    if (!QFileInfo(m_ledger).isFile())
        throw BackupError(Kind::FileNotFound,
                          LedgerMessages::text(MessageId::LedgerNotFoundNoBackup, {quoted(m_ledger)}), {},
                          LedgerMessages::text(MessageId::LedgerNotFound, {quoted(m_ledger)}));
    try {
        // Read-write (never created) so that a journal left by another
        // program's interrupted write is rolled back first, as any opening
        // of the ledger does; the copy itself only reads.
        Connection source(m_ledger, SQLITE_OPEN_READWRITE, where);
        // SQLite would make the file open to all; it is made here with the
        // ledger's own mode before SQLite writes a page into it.
        const int made = LedgerCopy::create(temporary, mode);
        if (made < 0)
            throw fileError(where, temporary, errno);
        ::close(made);
        Connection copy(temporary, SQLITE_OPEN_READWRITE, where);
        // The copy is worthless until it is renamed, so it needs no journal;
        // it is synced once, whole, below.
        copy.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", where);
        copyPages(copy.db(), source.db(), m_pagesPerStep, progress, where);
        source.close();
        int rc = SQLITE_OK;
        // The first row is “ok” or the first problem found. The kind NotALedger thrown for a
        // problem is how restore() learns that the ledger itself is damaged.
        const QString verdict = copy.text("PRAGMA integrity_check", &rc);
        if (rc != SQLITE_OK)
            throw sqliteError(rc, copy.db(), where);
        if (verdict != QLatin1String("ok"))
            throw BackupError(Kind::NotALedger, LedgerMessages::text(MessageId::BackupCopyDamaged, {quoted(m_ledger)}),
                              verdict);
        info.summary = summarizeOpen(copy, where);
        info.summaryKnown = true;
        copy.close();
        syncFile(temporary, where);
        info.size = QFileInfo(temporary).size();
        info.path = finalName(info.taken, reason);
        // The summary gets its final name before the backup does, so a backup that list() finds
        // was given its summary first. A stop in between leaves a summary alone, which list() does
        // not look at.
        writeWhole(summaryPathFor(info.path),
                   dir.filePath(temporaryPrefix(stem()) + QString::number(::getpid()) + QStringLiteral(" summary")
                                + TemporarySuffix),
                   QJsonDocument(summaryJson(info)).toJson(QJsonDocument::Compact), mode, where);
        renameFile(temporary, info.path, where);
        syncFolder(folder());
    } catch (...) {
        // The summary is removed only when its backup did not arrive, since a backup in place
        // still needs it. An empty info.path means that the failure came before a name was chosen.
        QFile::remove(temporary);
        if (!info.path.isEmpty() && !QFileInfo::exists(info.path))
            QFile::remove(summaryPathFor(info.path));
        throw;
    }
    return info;
}

bool Backups::unchangedSinceNewest() const
{
    const QList<BackupInfo> all = list();
    if (all.isEmpty())
        return false;
    const BackupInfo &newest = all.first();
    // changeCounter() gives 0 for a file it cannot read, and two such zeros must not pass for an
    // unchanged ledger.
    return newest.sourceSize >= 0 && newest.sourceCounter == changeCounter(m_ledger) && newest.sourceCounter != 0
           && newest.sourceSize == QFileInfo(m_ledger).size();
}

QList<BackupInfo> Backups::list() const
{
    QList<BackupInfo> all;
    const QDir dir(folder());
    const QStringList names = dir.entryList({stem() + QStringLiteral(" *.mdb")}, QDir::Files);
    const QRegularExpression pattern = finalNamePattern(stem());
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        BackupInfo b;
        b.path = dir.filePath(name);
        // The digits may fit the pattern and still be no date, such as month 13.
        b.taken = QDateTime::fromString(m.captured(1), StampFormat);
        if (!b.taken.isValid())
            continue;
        b.reason = m.captured(2);
        b.size = QFileInfo(b.path).size();
        b.summaryKnown = readSummary(b);
        if (!b.summaryKnown) {
            try {
                // Without a usable summary the backup is opened and summed up again. If that
                // throws a LedgerError, it stays in the list with summaryKnown false, and
                // newestGood() passes it by.
                b.summary = summarize(b.path);
                b.summaryKnown = true;
            } catch (const LedgerError &) {
            }
        }
        all.append(b);
    }
    std::sort(all.begin(), all.end(), [](const BackupInfo &a, const BackupInfo &b) {
        return a.taken != b.taken ? a.taken > b.taken : a.path > b.path;
    });
    return all;
}

// Returns the positions in taken of the backups to let go, in ascending order. Going from the
// newest to the oldest, it keeps the first backup met in each period, and the periods grow with
// age: a day up to 7 days, a week up to 56, a month up to two years, then a year.
QList<int> Backups::toThin(const QList<QDateTime> &taken, const QDateTime &now)
{
    QList<int> order(taken.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return taken[a] > taken[b]; });
    QHash<QString, bool> filled; // periods that already have their newest backup
    QList<int> removed;
    for (int k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const QDateTime &t = taken[i];
        const qint64 ageDays = t.daysTo(now);
        // Backups of the last 24 hours and those dated in the future all stay, and they do not
        // fill a period.
        if (t > now || t.secsTo(now) <= 24 * 3600)
            continue;
        QString period;
        if (ageDays <= 7) {
            // With now at 2026-12-21 12:00, backups of 2026-12-18 at 18:00 and 09:00 are 3 days
            // old and share d2026-12-18; the one of 18:00 stays and the other goes.
            period = u'd' + t.date().toString(Qt::ISODate);
        } else if (ageDays <= 8 * 7) {
            // The year of the week is used, not that of the date: 2026-12-31 and 2027-01-01 both
            // lie in week 53 of 2026 and share w2026-53.
            int weekYear = 0;
            const int week = t.date().weekNumber(&weekYear);
            period = QStringLiteral("w%1-%2").arg(weekYear).arg(week);
        } else if (t.date().addYears(2) >= now.date()) {
            // With now on 2026-12-21, a backup of 2024-12-21 still falls here as m2024-12, while
            // one of 2024-12-20 goes to y2024.
            period = QStringLiteral("m%1-%2").arg(t.date().year()).arg(t.date().month());
        } else {
            period = QStringLiteral("y%1").arg(t.date().year());
        }
        // At k 0 no period is filled yet, so the newest backup is never removed.
        if (filled.contains(period) && k > 0)
            removed.append(i);
        else
            filled.insert(period, true);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

QStringList Backups::thin()
{
    const QList<BackupInfo> all = list();
    QList<QDateTime> taken;
    for (const BackupInfo &b : all)
        taken.append(b.taken);
    QStringList removed;
    for (int i : toThin(taken, now())) {
        if (QFile::remove(all[i].path)) {
            QFile::remove(summaryPathFor(all[i].path));
            removed.append(all[i].path);
        }
    }
    // Summaries whose backup is gone (a kill between the two renames).
    const QDir dir(folder());
    for (const QString &name : dir.entryList({QStringLiteral(".Ledgora *.summary")}, QDir::Files | QDir::Hidden)) {
        const QString backup = dir.filePath(name.mid(1, name.size() - 1 - int(qstrlen(".summary"))));
        if (!QFileInfo::exists(backup))
            QFile::remove(dir.filePath(name));
    }
    return removed;
}

bool Backups::check(const QString &path, bool quick, QString *detail)
{
    if (!QFileInfo(path).isFile()) {
        if (detail)
            *detail = QStringLiteral("missing");
        return false;
    }
    try {
        // Opened read-write, so that SQLite can roll back a journal lying beside the file before
        // the pages are checked.
        Connection c(path, SQLITE_OPEN_READWRITE, LedgerMessages::text(MessageId::StepCheck));
        int rc = SQLITE_OK;
        const QString verdict = c.text(quick ? "PRAGMA quick_check" : "PRAGMA integrity_check", &rc);
        if (detail)
            *detail = rc == SQLITE_OK ? verdict : QString::fromUtf8(sqlite3_errmsg(c.db()));
        return rc == SQLITE_OK && verdict == QLatin1String("ok");
    } catch (const BackupError &e) {
        if (detail)
            *detail = e.detail();
        return false;
    }
}

LedgerSummary Backups::summarize(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw BackupError(Kind::FileNotFound, LedgerMessages::text(MessageId::FileNotFound, {quoted(path)}));
    Connection c(path, SQLITE_OPEN_READONLY, LedgerMessages::text(MessageId::StepReadBackup));
    return summarizeOpen(c, LedgerMessages::text(MessageId::StepReadBackup));
}

std::optional<BackupInfo> Backups::newestGood() const
{
    for (const BackupInfo &b : list())
        if (b.summaryKnown && check(b.path))
            return b;
    return std::nullopt;
}

// Returns the path under which a damaged ledger was kept, or an empty string when the backup was
// copied into a readable ledger or there was no ledger file. The chosen backup is checked in full
// first, so a bad one ends the restore before the ledger is opened.
QString Backups::restore(const BackupInfo &backup, const Progress &progress)
{
    const QString where = LedgerMessages::text(MessageId::StepRestore);
    QString detail;
    if (!check(backup.path, false, &detail))
        throw BackupError(Kind::NotALedger,
                          LedgerMessages::text(MessageId::BackupDamagedLedgerUnchanged, {quoted(backup.path)}), detail);
    // Thinning waits until the chosen backup has been read: the new backup
    // could otherwise stand for its period and let it go.
    try {
        makeUnthinned(reasonBeforeRestore());
    } catch (const BackupError &e) {
        // A damaged ledger never becomes a backup, since its copy fails the
        // check; it is kept beside itself byte for byte instead, and the
        // backup replaces it whole: pages are not written into a file that
        // SQLite cannot read.
        const bool damaged = e.kind() == Kind::NotALedger || e.kind() == Kind::FileNotFound
                             || (e.kind() != Kind::Busy && !check(m_ledger));
        // A busy ledger, or a full disk or a missing right while the ledger passes its check, ends
        // the restore here, before a page of the backup is copied into the ledger.
        if (!damaged)
            throw;
        const QString aside = replaceDamaged(backup, where);
        thin();
        return aside;
    }
    {
        Connection from(backup.path, SQLITE_OPEN_READONLY, where);
        Connection ledger(m_ledger, SQLITE_OPEN_READWRITE, where);
        // EXTRA also syncs the folder after the journal is deleted, and that deletion is what
        // commits the restore.
        ledger.exec("PRAGMA synchronous = EXTRA", where);
        // All pages in one step: one transaction of the ledger's journal, so
        // a failure or a crash leaves the ledger as it was.
        copyPages(ledger.db(), from.db(), -1, progress, where);
    }
    thin();
    return {};
}

// For a caller that already holds the ledger to be damaged: only the backup is checked, no backup
// of the ledger is tried and nothing is thinned.
QString Backups::restoreOverDamaged(const BackupInfo &backup)
{
    const QString where = LedgerMessages::text(MessageId::StepRestore);
    QString detail;
    if (!check(backup.path, false, &detail))
        throw BackupError(Kind::NotALedger, LedgerMessages::text(MessageId::BackupDamaged, {quoted(backup.path)}),
                          detail);
    return replaceDamaged(backup, where);
}

QString Backups::replaceDamaged(const BackupInfo &backup, const QString &where)
{
    // A ledger reached through a link is restored where the link points,
    // so that the link stays.
    const QFileInfo named(m_ledger);
    // A rename onto the link would replace the link itself. A link that points nowhere has no file
    // to restore to, so its own name is used.
    const QString target = named.isSymLink() && named.exists() ? named.canonicalFilePath() : m_ledger;
    const QFileInfo ledger(target);
    const QDir dir = ledger.dir();
    const bool present = ledger.isFile();
    struct stat was {};
    const bool known = present && ::stat(QFile::encodeName(target).constData(), &was) == 0;

    const QString temporary =
        dir.filePath(QStringLiteral(".%1 恢复中 %2.tmp").arg(ledger.completeBaseName()).arg(::getpid()));
    QFile::remove(temporary);
    // The restored ledger is the ledger again: its owner and mode as they
    // were (as far as this user may set them), a missing one the backup's.
    const mode_t mode = known ? (was.st_mode & 0777) : LedgerCopy::fileMode(backup.path);
    // The whole copy is made before the present ledger is touched, so a full disk fails here with
    // the ledger as it was.
    if (const int error = LedgerCopy::copyBytes(backup.path, temporary, mode))
        throw fileError(where, temporary, error);
    const bool ownerKept = !known || ::chown(QFile::encodeName(temporary).constData(), was.st_uid, was.st_gid) == 0;
    Q_UNUSED(ownerKept) // else it stays this user's, who may not give it away
    ::chmod(QFile::encodeName(temporary).constData(), mode);

    QString aside;
    const QString journal = target + QStringLiteral("-journal");
    bool journalMoved = false;
    try {
        if (present) {
            const QString stamp = now().toString(QStringLiteral("yyyy-MM-dd HHmm"));
            const QString base = ledger.completeBaseName();
            // exists() follows links and is false for one that points nowhere, so isSymLink() is
            // asked as well. A name already in use leads to “#2”, “#3” and so on.
            for (int n = 1; aside.isEmpty() || QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
                aside = dir.filePath(n == 1 ? QStringLiteral("%1 (损坏的账本 %2).mdb").arg(base, stamp)
                                            : QStringLiteral("%1 (损坏的账本 %2 #%3).mdb").arg(base, stamp).arg(n));
            // Copied and not renamed, so that the ledger's name keeps its file until the last
            // step.
            if (const int error = LedgerCopy::copyBytes(target, aside, LedgerCopy::fileMode(target))) {
                aside.clear();
                throw fileError(where, dir.path(), error);
            }
        }
        // A journal left by an interrupted write belongs to the damaged
        // file: beside the restored one it would be rolled into it.
        if (QFileInfo::exists(journal)) {
            if (!aside.isEmpty()) {
                // SQLite looks for a journal under the database's name plus “-journal”, so with
                // this name it still belongs to the damaged copy.
                renameFile(journal, aside + QStringLiteral("-journal"), where);
                journalMoved = true;
            } else {
                QFile::remove(journal);
            }
        }
        // One step: the name never stands for nothing.
        renameFile(temporary, target, where);
    } catch (...) {
        QFile::remove(temporary);
        // The damaged ledger is still in place at this point and gets its journal back; the copy
        // set aside is then no longer needed.
        if (journalMoved)
            ::rename(QFile::encodeName(aside + QStringLiteral("-journal")).constData(),
                     QFile::encodeName(journal).constData());
        if (!aside.isEmpty())
            QFile::remove(aside);
        throw;
    }
    syncFolder(dir.path());
    return aside;
}
