#pragma once

#include "store/values/ledgererror.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Rolling backups of one ledger file, kept in the folder "<name> 备份"
// beside it ("Ledgora 备份" for Ledgora.mdb; every name below starts with
// the ledger's own name, so two ledgers in one folder keep apart).
//
// A backup is a consistent copy made with SQLite's online backup API from a
// connection of its own, so it may run in any thread while the program's
// own connection stays open and writes. It is written under a temporary
// name, checked with PRAGMA integrity_check, synced to disk and only then
// renamed to its final name "Ledgora yyyy-MM-dd HHmmss <reason>.mdb" (local
// time). So a file under a final name is always a whole, checked copy; a
// backup cut short by a kill or a power cut leaves at most a temporary file,
// which is never listed and is removed by the next backup.
//
// Backups and summaries hold what the ledger holds, so none is open to
// anyone the ledger is closed to: each file gets at most the ledger's read
// bits, and the folder is closed to those who may not read the ledger (0700
// for a ledger only its owner reads), narrowed at each backup if it was
// made more open (see LedgerCopy).
//
// Beside each backup a small hidden summary (".<name>.summary") keeps its
// entry counts and exact sums, so that listing needs no pass over the
// entries; a backup without one is read when listed.
//
// Thinning, run only after a new backup has passed its check: every backup
// of the last 24 hours is kept; older than that, the newest of each day up
// to 7 days back, the newest of each calendar week up to 8 weeks back, the
// newest of each calendar month up to 2 years back, and the newest of each
// year beyond. The newest backup is always
// kept. So a backup is removed only when a newer, checked backup stands for
// its period.
//
// Every call opens and closes its own connections: a Backups object may be
// used from a worker thread, one call at a time. Failures are thrown as
// BackupError.

// message() is a whole sentence that names the step ("备份没有完成：账本正被
// 其他程序使用。请稍后重试。"); reason() is what went wrong alone ("账本正被
// 其他程序使用。请稍后重试。"), for a caller that says in its own words which
// step did not complete. Without a reason of its own, reason() is the message.
class BackupError : public LedgerError {
public:
    BackupError(Kind kind, const QString &message, const QString &detail = {}, const QString &reason = {})
        : LedgerError(kind, message), m_detail(detail), m_reason(reason)
    {
    }
    // The system's or SQLite's own words, for a message box's detailed text.
    const QString &detail() const noexcept { return m_detail; }
    QString reason() const { return m_reason.isEmpty() ? message() : m_reason; }

private:
    QString m_detail;
    QString m_reason;
};

// What a ledger (or a backup of one) holds: counts and exact sums of both
// tables, the sums as the store's sum() writes them ("0" for none).
struct LedgerSummary {
    qint64 incomeCount = 0;
    qint64 expenseCount = 0;
    QString incomeSum = QStringLiteral("0");
    QString expenseSum = QStringLiteral("0");
};

struct BackupInfo {
    QString path;    // absolute
    QDateTime taken; // from the file name, local time
    QString reason;  // the reason in the file name, may be empty
    qint64 size = 0; // bytes
    LedgerSummary summary;
    bool summaryKnown = false; // false when the file could not be read
    // The ledger's change counter and size when the copy began; a ledger
    // with the same two is unchanged since this backup.
    quint32 sourceCounter = 0;
    qint64 sourceSize = -1;
};

class Backups {
public:
    using Clock = std::function<QDateTime()>;
    // Pages copied so far and pages in all; called on the thread that runs the call.
    using Progress = std::function<void(int done, int total)>;

    // The reasons the program gives; any other short text will do.
    static QString reasonOpening() { return QStringLiteral("打开时"); }
    static QString reasonDaily() { return QStringLiteral("每日"); }
    static QString reasonRequest() { return QStringLiteral("手动"); }
    static QString reasonBeforeRestore() { return QStringLiteral("恢复前"); }

    explicit Backups(const QString &ledgerPath, Clock clock = {});

    QString ledgerPath() const { return m_ledger; }
    // The ledger's file name without its ending: the start of every name here.
    QString stem() const;
    // "<the ledger's folder>/Ledgora 备份"
    QString folder() const;

    // How many pages one step of the copy takes; the source is free for
    // writers between steps. For tests that need a slow copy.
    void setPagesPerStep(int pages) { m_pagesPerStep = pages; }

    // Makes one checked backup and thins the older ones. Throws BackupError:
    // ReadOnly when the folder cannot be made or written, DiskFull, NotALedger
    // when the ledger or its copy fails the check (nothing is thinned then),
    // Busy, Database. The ledger is only read.
    BackupInfo make(const QString &reason, const Progress &progress = {});

    // True when the newest backup was made from the ledger exactly as it is now.
    bool unchangedSinceNewest() const;

    // The backups under final names, newest first. Never throws; a missing
    // folder is an empty list.
    QList<BackupInfo> list() const;

    // Removes what the thinning rule lets go; returns the removed paths.
    QStringList thin();

    // The thinning rule alone: of backups taken at these times, the indexes
    // of those to remove at `now`.
    static QList<int> toThin(const QList<QDateTime> &taken, const QDateTime &now);

    // PRAGMA integrity_check (or quick_check) of a file; true for "ok".
    // The file is opened read-write where it may be (never created), so that
    // a journal of an interrupted write is rolled back before the check
    // instead of counting as damage; the check itself writes nothing.
    // Never throws.
    static bool check(const QString &path, bool quick = false, QString *detail = nullptr);

    // Counts and exact sums of a ledger file. Throws BackupError.
    static LedgerSummary summarize(const QString &path);

    // The newest backup that passes integrity_check now, if any.
    std::optional<BackupInfo> newestGood() const;

    // Puts a backup's content into the ledger, which no connection of this
    // program holds. The ledger as it is is kept first: when whole, as a
    // backup ("恢复前"), and then the backup's pages are copied into it in
    // one transaction of the ledger's own journal; when it is damaged (its
    // copy fails the check, or it is not a database, or missing), as
    // restoreOverDamaged() keeps it. Returns the path of the damaged copy,
    // empty when the ledger was kept as a backup. Throws BackupError; on a
    // failure the ledger is as it was.
    QString restore(const BackupInfo &backup, const Progress &progress = {});

    // For a ledger that is damaged, cut off or not a database (or missing):
    // the damaged file is copied byte for byte to "Ledgora (损坏的账本
    // yyyy-MM-dd HHmm).mdb" beside it (a journal beside it goes along), and
    // a synced copy of the backup, with the ledger's mode and owner, takes
    // the ledger's name in one rename. A ledger reached through a symbolic
    // link is restored where the link points. Returns the damaged copy's
    // path (empty when there was no file). Throws BackupError; on a failure
    // the damaged file is as it was.
    QString restoreOverDamaged(const BackupInfo &backup);

private:
    BackupInfo makeUnthinned(const QString &reason, const Progress &progress = {});
    QString replaceDamaged(const BackupInfo &backup, const QString &where);
    QString finalName(const QDateTime &taken, const QString &reason) const;
    void removeStaleTemporaries() const;
    QDateTime now() const;

    QString m_ledger;
    Clock m_clock;
    int m_pagesPerStep = 1024;
};
