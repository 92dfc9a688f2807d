#pragma once

#include "foreignobjects.h"
#include "sqlfunctions.h"
#include "store/values/ledgererror.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class LedgerBackend;
class LedgerHistory;
class SqliteBackend;
class StatementCache;
class ServerBackend;
struct sqlite3;

// The one connection of the program to its ledger file. The file is opened
// read-write where the system allows it and read-only otherwise; it is never
// created: a missing file is an error. Other processes may have the same file
// open at the same time; a lock they hold is waited for up to busyTimeout()
// milliseconds.
//
// The ledger may be kept on a database server instead (useServer()): the
// lists, sums, writes and refusals are then the same (ledgerbackend.h says
// how each back end does them), the file's own features are off (see
// useServer()), and changed() also tells the changes other programs commit.
class LedgerConnection : public QObject {
    Q_OBJECT
public:
    explicit LedgerConnection(QObject *parent = nullptr);
    ~LedgerConnection() override;

    // The file name, as given: a bare name is looked up in the current directory.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);

    // How long a statement waits for another program's lock before it fails
    // with LedgerError::Kind::Busy. Takes effect at open().
    int busyTimeout() const { return m_busyTimeoutMs; }
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }

    // Opens the file and checks that it is a ledger: an SQLite database with
    // the tables gain and expen and their columns. Throws LedgerError with a
    // message that names the file and the fault (FileNotFound, NotAFile,
    // AccessFile, NotALedger, MissingTable, MissingColumn); the file is left
    // exactly as it was. Then looks for other tools' triggers, rules and
    // views on the ledger's tables (foreignObjects()). Does nothing when
    // already open.
    void open();
    void close();
    bool isOpen() const;

    // Keeps the ledger on a database server instead of in the file (closes
    // the connection first; the file name is then not used). open() connects.
    // On a server the undo history and the recycle bin are the server's
    // (history() is the one it makes); the file's own features stay
    // off: backups and the old-ledger import; a store module that reaches
    // for the SQLite handle then
    // throws LedgerError::Kind::State with a message that says so.
    void useServer(std::unique_ptr<ServerBackend> server);
    bool isServer() const { return m_server != nullptr; }

    // The absolute path of the open file, for messages; on a server, where
    // the ledger is (ServerBackend::ledgerName()).
    QString filePath() const;

    // What a statement was doing when it failed: the message tells a user
    // whether a change was lost ("更改没有保存") or only a reading failed.
    enum class Access { Read, Write };

    // The LedgerError for an SQLite result code (extended) on this
    // connection: a message in Chinese that says what happened and what the
    // user can do, with SQLite's own text and code as its detail. A file
    // replaced or deleted while open gives Kind::Replaced; a cut-off write's
    // journal that cannot be rolled back (read-only file or folder) says so.
    LedgerError errorFor(int resultCode, Access access) const;

    // The triggers, rules and views on the ledger's tables that this
    // program did not make, as open() found them: whoever writes tells the
    // user of them first (ForeignObjects::warning()). findForeignObjects()
    // looks again and keeps what it finds; it throws LedgerError when the
    // ledger cannot be read.
    const std::vector<ForeignObject> &foreignObjects() const { return m_foreign; }
    const std::vector<ForeignObject> &findForeignObjects();

    // The ledger's undo history and recycle bin, as its back end keeps them:
    // the file's, recorded while the file is open, or the server's. Made
    // anew by useServer(): whoever holds on to it takes it after that.
    LedgerHistory *history() const;

    // What the ledger's functions could not read in the statement run last
    // (see ScanCounts); Dataset::open() sets the counts to zero first.
    const ScanCounts &lastScan() const { return m_scan; }
    void resetScan() { m_scan = ScanCounts(); }

    // Tells every listener that this program committed a change to these
    // tables (by their names in the file: "gain", "expen", ...). Whoever
    // writes and commits calls it after the commit. The signal comes on the
    // next pass of the event loop, once for all the changes announced until
    // then, so that a listener may reopen a list without meeting a dataset
    // in the middle of its post.
    void announceChange(const QStringList &tables);
    // The same for a change of these rows of one table, by their keys, by a
    // writer that knows them (a list's post or deletion, an undo): counted
    // and scheduled as announceChange({table}), and rowsChanged() comes at
    // once, so that whoever keeps something per row may follow these rows
    // alone. A listener that counts rowsChanged() against changeCount()
    // knows whether every change since it last looked came with its rows.
    void announceRowChange(const QString &table, const QList<qint64> &keys);
    // The same, after a commit that changed many rows at once or rows no
    // list has (an import, a restored backup): rewritten() comes at once, so
    // that each list of these tables reads itself anew, then changed().
    void announceRewrite(const QStringList &tables);
    // The same, by a writer that knows every row it changed in each of these
    // tables (an import's new entries): rowsChanged() comes first for each
    // table, with its rows (none: the table is unchanged), as for
    // announceRowChange().
    void announceRewrite(const QStringList &tables, const QHash<QString, QList<qint64>> &rows);

    // On the file: looks whether another program (another connection) has
    // committed to the file since open() or the last look (SQLite's
    // data_version), and if so emits changedElsewhere() for gain and expen.
    // Meant to be called while the program is idle; does nothing on a
    // server (which tells such changes by itself), when closed, or inside a
    // transaction. A failed look counts as no change.
    void lookForChangesElsewhere();
    // Whether a look now would find another program's commit (on the file;
    // never on a server, nor when closed). Changes nothing: the next
    // lookForChangesElsewhere() still tells it. A failed look counts as a
    // change, for whoever asks before trusting what it read earlier.
    bool hasChangesElsewhere() const;
    // How many times a change to this table has been announced
    // (announceChange(), announceRewrite()) since the connection was made,
    // counted at the announcement: whoever keeps something read from the
    // table knows by it whether anyone has changed the table since.
    quint64 changeCount(const QString &table) const { return m_changeCounts.value(table); }

signals:
    // Tables this program changed since the last emission (no duplicates);
    // on a server also those that other programs changed (changedElsewhere).
    void changed(const QStringList &tables);
    // The same tables, at once, from inside announceChange(): for what keeps
    // a result of these tables and must not serve it again even before
    // changed() comes (a listener must not reopen a list here).
    void changeAnnounced(const QStringList &tables);
    // The rows of a table this program changed (announceRowChange()), at once.
    void rowsChanged(const QString &table, const QList<qint64> &keys);
    // Tables whose lists are to be read anew (see announceRewrite()).
    void rewritten(const QStringList &tables);
    // Tables that other programs committed changes to: on a server as the
    // server tells them, on the file as lookForChangesElsewhere() finds them.
    void changedElsewhere(const QStringList &tables);
    // On a server: the connection was lost (statements fail until it is
    // back), and it was made again.
    void serverLost();
    void serverReconnected();

    // A statement found the file locked by another program (on a server:
    // an import found another import under way, LedgerBackend::lockForImport())
    // and now waits for it (up to busyTimeout()). Emitted at once, from inside the
    // statement, at the start of each wait, so that the window can show
    // that it is waiting; the statement goes on when the slots return. A
    // slot must not touch the ledger.
    void waitingForLock();

private:
    // The SQLite handle and the running of a bare statement are for the
    // store's own code alone, through StoreInternal (storeinternal.h).
    friend struct StoreInternal;
    sqlite3 *handle() const;
    LedgerBackend &backend() const;
    // Runs one statement without results (BEGIN, COMMIT, a PRAGMA). Throws LedgerError.
    void execute(const char *sql, Access access = Access::Write);

    friend int ledgerBusyHandler(void *connection, int count);
    // SQLite's busy handler: true to try again after a short sleep.
    bool waitForLock(int count);

    // Schedules changed() for these tables (see announceChange()).
    void addChangedTables(const QStringList &tables);
    void checkFileKind() const;
    void checkSchema();
    bool hotJournalStuck(int resultCode) const;

    QString m_databaseName = QStringLiteral("Ledgora.mdb");
    QString m_filePath;
    int m_busyTimeoutMs = 5000;
    sqlite3 *m_db = nullptr;
    StatementCache *m_statements;           // finalized before the file closes
    QStringList m_changedTables;            // announced but not yet emitted
    QHash<QString, quint64> m_changeCounts; // announcements by table
    qint64 m_waitStarted = 0;
    qint64 m_dataVersion = -1; // the file's data_version at the last look
    ScanCounts m_scan;         // when the current wait for a lock began (ms)
    std::vector<ForeignObject> m_foreign;
    std::unique_ptr<SqliteBackend> m_file;   // the file's back end, on m_db
    std::unique_ptr<ServerBackend> m_server; // set when the ledger is on a server
};

int ledgerBusyHandler(void *connection, int count);
