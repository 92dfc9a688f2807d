#include "ledgerconnection.h"

#include "ledgerbackend.h"
#include "sqlfunctions.h"
#include "sqlitebackend.h"
#include "statementcache.h"
#include "store/messages/message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <utility>

#include <sqlite3.h>

namespace {

using Kind = LedgerError::Kind;

QString quoted(const QString &s) { return QStringLiteral("“%1”").arg(s); }

// The four columns each table must have, besides any others.
const char *const GainColumns[] = {"本次进帐", "进帐时间", "进帐人", "备注"};
const char *const ExpenColumns[] = {"消费金额", "消费日期", "消费者", "备注"};

quint32 bigEndian(const QByteArray &b, int at, int size)
{
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

} // namespace

LedgerConnection::LedgerConnection(QObject *parent)
    : QObject(parent), m_statements(new StatementCache), m_file(std::make_unique<SqliteBackend>(*this))
{
    connect(this, &LedgerConnection::changedElsewhere, this, &LedgerConnection::changed);
}

LedgerConnection::~LedgerConnection()
{
    close();
    delete m_statements;
}

void LedgerConnection::useServer(std::unique_ptr<ServerBackend> server)
{
    close();
    m_server = std::move(server);
}

bool LedgerConnection::isOpen() const { return m_server ? m_server->isOpen() : m_db != nullptr; }

QString LedgerConnection::filePath() const { return m_server ? m_server->ledgerName() : m_filePath; }

sqlite3 *LedgerConnection::handle() const
{
    if (m_server)
        throw LedgerError(Kind::State, Message{MessageId::OnlyForLedgerFiles, {m_server->ledgerName()}});
    return m_db;
}

LedgerBackend &LedgerConnection::backend() const
{
    if (m_server)
        return *m_server;
    return *m_file;
}

LedgerHistory *LedgerConnection::history() const { return &backend().history(); }

void LedgerConnection::setDatabaseName(const QString &name)
{
    close();
    m_databaseName = name;
}

// Tells the kind of file before SQLite sees it, so that each fault gets its
// own message and nothing is ever written to a file that is not ours.
void LedgerConnection::checkFileKind() const
{
    const QFileInfo info(m_databaseName);
    const QString path = quoted(m_filePath);
    if (!info.exists() && !info.isSymLink())
        throw LedgerError(Kind::FileNotFound, Message{MessageId::DatabaseFileNotFound, {path}});
    if (!info.exists())
        throw LedgerError(Kind::FileNotFound, Message{MessageId::DatabaseLinkBroken, {path}});
    if (info.isDir())
        throw LedgerError(Kind::NotAFile, Message{MessageId::DatabaseIsFolder, {path}});
    if (!info.isFile())
        throw LedgerError(Kind::NotAFile, Message{MessageId::DatabaseNotRegularFile, {path}});

    QFile file(m_databaseName);
    if (!file.open(QIODevice::ReadOnly))
        throw LedgerError(Kind::ReadOnly, Message{MessageId::DatabaseUnreadable, {path, file.errorString()}});
    const QByteArray head = file.read(100);
    const qint64 size = file.size();
    file.close();

    if (head.size() >= 19 && head.startsWith(QByteArray("\x00\x01\x00\x00", 4))
        && (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB"))
        throw LedgerError(Kind::AccessFile, Message{MessageId::DatabaseIsAccess, {path}});
    if (size == 0)
        throw LedgerError(Kind::NotALedger, Message{MessageId::DatabaseEmptyFile, {path}});
    // A file that begins as a ledger but ends inside the 100-byte header is
    // a ledger cut off, not some other file.
    const QByteArray magic("SQLite format 3\0", 16);
    if (head.size() < 100 && (head.startsWith(magic) || magic.startsWith(head)))
        throw LedgerError(Kind::NotALedger, Message{MessageId::DatabaseTruncated, {path}});
    if (head.size() < 100 || !head.startsWith(magic))
        throw LedgerError(Kind::NotALedger, Message{MessageId::DatabaseNotSqlite, {path}});

    // The header's page count is valid when its change counter matches the
    // "version valid for" field. A file shorter than that count was cut off;
    // a hot journal beside it means an interrupted write that SQLite will
    // roll back, so the count cannot be trusted then.
    quint32 pageSize = bigEndian(head, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = bigEndian(head, 28, 4);
    const bool countValid = bigEndian(head, 24, 4) == bigEndian(head, 92, 4) && pages > 0;
    if (countValid && size < qint64(pageSize) * pages
        && !QFileInfo::exists(m_databaseName + QStringLiteral("-journal")))
        throw LedgerError(Kind::NotALedger, Message{MessageId::DatabaseTruncated, {path}});
}

void LedgerConnection::open()
{
    if (m_server) {
        m_server->open();
        try {
            findForeignObjects();
        } catch (...) {
            m_server->close();
            throw;
        }
        return;
    }
    if (m_db)
        return;
    m_filePath = QFileInfo(m_databaseName).absoluteFilePath();
    checkFileKind();

    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(m_databaseName);
    // READWRITE without CREATE: a missing file is never made. SQLite falls
    // back to read-only by itself when the file cannot be written.
    const int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    m_db = db;
    if (rc != SQLITE_OK) {
        const LedgerError error = errorFor(rc, Access::Read);
        close();
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // A handler of our own rather than sqlite3_busy_timeout(): the same
    // wait, but the window learns that it is waiting.
    sqlite3_busy_handler(m_db, ledgerBusyHandler, this);
    try {
        // The rollback journal (journal_mode DELETE) with synchronous EXTRA:
        // every commit is on disk when it returns and survives a crash or a
        // power cut; reading needs no extra files, so a ledger in a read-only
        // folder still opens; and a second program on the same file is served
        // by plain file locks. EXTRA rather than FULL because in this journal
        // mode the commit is the deletion of the journal, and only EXTRA syncs
        // the folder after it: with FULL a power cut right after post()
        // returned could bring the journal back and roll the entry back. The
        // journal mode is the file's own and stays as it is; synchronous is
        // this connection's.
        execute("PRAGMA synchronous = EXTRA", Access::Read);
        if (registerLedgerFunctions(m_db, &m_scan) != SQLITE_OK)
            throw errorFor(sqlite3_errcode(m_db), Access::Read);
        checkSchema();
        findForeignObjects();
        m_file->fileHistory().attach();
        m_dataVersion = -1;
        lookForChangesElsewhere();
    } catch (...) {
        close();
        throw;
    }
}

void LedgerConnection::checkSchema()
{
    const QString path = quoted(m_filePath);
    auto checkTable = [&](const char *table, const char *const(&columns)[4]) {
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = QByteArray("PRAGMA table_info(") + table + ")";
        int rc = sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
        if (rc != SQLITE_OK)
            throw errorFor(rc, Access::Read);
        QStringList present;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            present << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw errorFor(rc, Access::Read);
        if (present.isEmpty())
            throw LedgerError(Kind::MissingTable,
                              Message{MessageId::LedgerMissingTable, {path, QString::fromLatin1(table)}});
        for (const char *column : columns) {
            const QString c = QString::fromUtf8(column);
            if (!present.contains(c, Qt::CaseInsensitive))
                throw LedgerError(Kind::MissingColumn,
                                  Message{MessageId::LedgerMissingColumn, {path, QString::fromLatin1(table), c}});
        }
    };
    checkTable("gain", GainColumns);
    checkTable("expen", ExpenColumns);
}

const std::vector<ForeignObject> &LedgerConnection::findForeignObjects()
{
    m_foreign = backend().foreignObjects();
    return m_foreign;
}

void LedgerConnection::close()
{
    if (m_server)
        m_server->close();
    if (m_db) {
        m_file->fileHistory().detach();
        m_statements->clear();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void LedgerConnection::execute(const char *sql, Access access)
{
    if (!m_db)
        throw LedgerError(Kind::State, Message{MessageId::ConnectionNotOpen});
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw errorFor(rc, access);
}

// The journal of a write that was cut off, which SQLite must roll back
// before the ledger can be read, and which it cannot delete or apply here.
bool LedgerConnection::hotJournalStuck(int resultCode) const
{
    const QString journal = m_filePath + QStringLiteral("-journal");
    if (m_filePath.isEmpty() || !QFileInfo::exists(journal))
        return false;
    if (resultCode == SQLITE_READONLY_ROLLBACK)
        return true;
    const QFileInfo file(m_filePath);
    const QFileInfo folder(file.absolutePath());
    return (resultCode & 0xff) == SQLITE_IOERR && (!folder.isWritable() || !file.isWritable());
}

LedgerError LedgerConnection::errorFor(int resultCode, Access access) const
{
    const QString path = quoted(m_filePath.isEmpty() ? m_databaseName : m_filePath);
    // SQLite's own words go to the details, never into the message.
    const QString detail =
        (m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(resultCode)))
        + QStringLiteral(" (SQLite %1)").arg(resultCode);
    const bool write = access == Access::Write;
    const QString notSaved = write ? LedgerMessages::text(MessageId::ChangeNotSavedInputKept) : QString();
    if (hotJournalStuck(resultCode))
        return LedgerError(Kind::ReadOnly,
                           Message{MessageId::HotJournalStuck, {path, quoted(m_filePath + QStringLiteral("-journal"))}},
                           detail);
    if (resultCode == SQLITE_READONLY_DBMOVED)
        return LedgerError(Kind::Replaced, Message{MessageId::LedgerReplaced, {path, notSaved}}, detail);
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        if (write)
            return LedgerError(Kind::Busy, Message{MessageId::LedgerLockedWhileSaving, {path, notSaved}}, detail);
        return LedgerError(Kind::Busy, Message{MessageId::LedgerLockedWhileReading, {path}}, detail);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return LedgerError(Kind::ReadOnly, Message{MessageId::LedgerReadOnly, {path, write ? notSaved : QString()}},
                           detail);
    case SQLITE_CANTOPEN:
        return LedgerError(Kind::ReadOnly,
                           Message{MessageId::LedgerCannotOpenForWriting, {path, write ? notSaved : QString()}},
                           detail);
    case SQLITE_FULL: return LedgerError(Kind::DiskFull, Message{MessageId::LedgerDiskFull, {path}}, detail);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return LedgerError(Kind::NotALedger,
                           Message{MessageId::LedgerDamaged,
                                   {path, LedgerMessages::text(write ? MessageId::SaveChanges : MessageId::Read)}},
                           detail);
    case SQLITE_IOERR:
        return LedgerError(Kind::Database,
                           Message{MessageId::LedgerIoError,
                                   {path, write ? notSaved : LedgerMessages::text(MessageId::OperationNotDone)}},
                           detail);
    case SQLITE_CONSTRAINT:
        return LedgerError(Kind::BadValue, Message{MessageId::LedgerRefusedValue, {path, notSaved}}, detail);
    case SQLITE_NOMEM: return LedgerError(Kind::Database, Message{MessageId::OutOfMemory}, detail);
    default:
        if (detail.startsWith(QLatin1String("no such table")) || detail.startsWith(QLatin1String("no such column")))
            return LedgerError(Kind::MissingTable, Message{MessageId::LedgerTablesChanged, {path, notSaved}}, detail);
        return LedgerError(Kind::Database,
                           Message{MessageId::LedgerFailed,
                                   {path, write ? notSaved : LedgerMessages::text(MessageId::OperationNotDone)}},
                           detail);
    }
}

int ledgerBusyHandler(void *connection, int count)
{
    return static_cast<LedgerConnection *>(connection)->waitForLock(count) ? 1 : 0;
}

bool LedgerConnection::waitForLock(int count)
{
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    if (count == 0) {
        m_waitStarted = now();
        if (m_busyTimeoutMs > 0)
            emit waitingForLock();
    }
    const qint64 left = m_waitStarted + m_busyTimeoutMs - now();
    if (left <= 0)
        return false;
    sqlite3_sleep(int(std::min<qint64>(left, 10)));
    return true;
}

void LedgerConnection::lookForChangesElsewhere()
{
    if (m_server || !m_db || !sqlite3_get_autocommit(m_db))
        return;
    sqlite3_stmt *st = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (version < 0)
        return;
    // This connection's own commits leave the number as it is.
    const bool moved = m_dataVersion >= 0 && version != m_dataVersion;
    m_dataVersion = version;
    if (moved)
        emit changedElsewhere({QStringLiteral("gain"), QStringLiteral("expen")});
}

bool LedgerConnection::hasChangesElsewhere() const
{
    if (m_server || !m_db)
        return false;
    sqlite3_stmt *st = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version < 0 || m_dataVersion < 0 || version != m_dataVersion;
}

void LedgerConnection::announceRewrite(const QStringList &tables)
{
    if (tables.isEmpty())
        return;
    // Counted before the lists read themselves anew, so that what they read
    // counts as up to date.
    for (const QString &t : tables)
        ++m_changeCounts[t];
    emit rewritten(tables);
    addChangedTables(tables);
}

void LedgerConnection::announceRewrite(const QStringList &tables, const QHash<QString, QList<qint64>> &rows)
{
    for (const QString &t : tables)
        emit rowsChanged(t, rows.value(t));
    announceRewrite(tables);
}

void LedgerConnection::announceChange(const QStringList &tables)
{
    for (const QString &t : tables)
        ++m_changeCounts[t];
    addChangedTables(tables);
}

void LedgerConnection::announceRowChange(const QString &table, const QList<qint64> &keys)
{
    emit rowsChanged(table, keys);
    announceChange({table});
}

void LedgerConnection::addChangedTables(const QStringList &tables)
{
    if (!tables.isEmpty())
        emit changeAnnounced(tables);
    const bool scheduled = !m_changedTables.isEmpty();
    for (const QString &t : tables)
        if (!m_changedTables.contains(t))
            m_changedTables.append(t);
    if (scheduled || m_changedTables.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QStringList tables = std::exchange(m_changedTables, {});
            emit changed(tables);
        },
        Qt::QueuedConnection);
}
