/*
 * Runs the ledger's statements on an SQLite file: reads fill a RowStore and note which table
 * column each field comes from, while writes are put together as SQL text from a description of
 * the row, with the values bound as parameters. begin() takes the write lock and prepares the
 * history before a row is written; commit() or rollback() ends the transaction. Between
 * watchChanges() and watchedChanges(), SQLite's update hook collects the changed rows in
 * m_changes, and the end of the transaction stops that watch too. A second, read-only handle from
 * reader() works apart from the main connection.
 */
#include "sqlitebackend.h"

#include "statementcache.h"

#include "ledgerconnection.h"
#include "ledgerhistory.h"
#include "sqlfunctions.h"
#include "sqlnames.h"
#include "store/messages/message.h"
#include "store/values/parameter.h"
#include "storeinternal.h"

#include <QDate>
#include <QFile>

#include <functional>
#include <utility>

#include <sqlite3.h>

namespace {

using Kind = LedgerError::Kind;
using Access = LedgerConnection::Access;

// Binds by the variant's type; `index` counts from 1, as SQLite does. A bool goes in as 0 or 1, a
// date as text such as 2024-03-05, and a type not listed here as the text that toString() gives.
void bindVariant(sqlite3_stmt *st, int index, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool: sqlite3_bind_int64(st, index, v.toLongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: sqlite3_bind_double(st, index, v.toDouble()); return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, since the local bytes are gone before
        // the statement is stepped.
        sqlite3_bind_blob64(st, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDate: {
        const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text64(st, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(st, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

// Keeps the storage type that the cell was read with and converts nothing, because write() uses
// these values to find the row again as it was read.
void bindCell(sqlite3_stmt *st, int index, const CellView &c)
{
    switch (c.type) {
    case CellView::Null: sqlite3_bind_null(st, index); break;
    case CellView::Integer: sqlite3_bind_int64(st, index, c.integer()); break;
    case CellView::Real: sqlite3_bind_double(st, index, c.real()); break;
    case CellView::Text:
        // The cell only points at bytes kept elsewhere, so SQLite is told to copy them.
        sqlite3_bind_text64(st, index, c.bytes.data(), c.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case CellView::Blob: sqlite3_bind_blob64(st, index, c.bytes.data(), c.bytes.size(), SQLITE_TRANSIENT); break;
    }
}

// Finalizes its statement at the end of the scope, also when an error is thrown; a null statement
// is allowed, so a failed prepare needs no extra care. Do not copy one: both copies would finalize
// the same statement.
struct Prepared {
    sqlite3_stmt *st = nullptr;
    ~Prepared() { sqlite3_finalize(st); }
};

} // namespace

namespace {

// read() on a handle: `errorFor` makes the error of a result code.
void readWith(sqlite3 *db, const QString &sql, const QHash<QString, QString> &parameters,
              std::vector<LedgerBackend::Field> &fields, RowStore &rows,
              const std::function<LedgerError(int)> &errorFor)
{
    const QByteArray text = sql.toUtf8();

    Prepared s;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()), 0, &s.st, &tail);
    if (rc != SQLITE_OK)
        throw errorFor(rc);
    // Text that is blank or only a comment compiles without error but gives no statement.
    if (!s.st)
        throw LedgerError(Kind::Database, Message{MessageId::StatementEmpty});
    // `tail` is what follows the first statement: "SELECT 1; " leaves a blank and passes, "SELECT
    // 1; SELECT 2" leaves the second statement and is refused. A comment after the semicolon is
    // refused as well.
    if (!QByteArray(tail).trimmed().isEmpty())
        throw LedgerError(Kind::Database, Message{MessageId::OneStatementOnly});

    // Parameters by name only; each text becomes the number it spells.
    for (int i = 1, n = sqlite3_bind_parameter_count(s.st); i <= n; ++i) {
        const char *raw = sqlite3_bind_parameter_name(s.st, i);
        // A bare ? has no name at all, and ?1, @name and $name begin with another character, so
        // only :name gets through.
        if (!raw || raw[0] != ':')
            throw LedgerError(Kind::BadParameter, Message{MessageId::ParameterNeedsName});
        const QString name = QString::fromUtf8(raw + 1);
        // The keys of `parameters` have to be in lower case: :Year and :year both look up "year".
        // The error below shows the name as it was written.
        const auto found = parameters.constFind(name.toLower());
        if (found == parameters.constEnd())
            throw LedgerError(Kind::BadParameter, Message{MessageId::ParameterNotBound, {name}});
        sqlite3_bind_int64(s.st, i, parameterValue(name, found.value()));
    }

    // The fields are known before the first step, so they are filled in even when the statement
    // gives no rows.
    const int columns = sqlite3_column_count(s.st);
    fields.assign(std::size_t(columns), LedgerBackend::Field());
    for (int c = 0; c < columns; ++c) {
        LedgerBackend::Field &f = fields[std::size_t(c)];
        f.name = QString::fromUtf8(sqlite3_column_name(s.st, c));
        const char *t = sqlite3_column_table_name(s.st, c);
        const char *origin = sqlite3_column_origin_name(s.st, c);
        // Both names are those in the schema, not aliases: "amount AS a" has the name a and the
        // column amount. An expression such as sum(amount) has neither, and its table and column
        // stay empty.
        if (t && origin) {
            f.table = t;
            f.column = origin;
        }
    }

    rows.reset(columns);
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
        rows.appendFrom(s.st);
    // When this throws, `rows` still holds the rows read before the error.
    if (rc != SQLITE_DONE)
        throw errorFor(rc);
}

// Owns the handle it is given and closes it at its end. Its errors are worded from that handle's
// own message with the result code behind it, since the main connection knows nothing of a failure
// here.
class FileReader : public LedgerBackend::Reader {
public:
    explicit FileReader(sqlite3 *db) : m_db(db) {}
    ~FileReader() override { sqlite3_close(m_db); }
    void read(const QString &sql, const QHash<QString, QString> &parameters, std::vector<LedgerBackend::Field> &fields,
              RowStore &rows) override
    {
        readWith(m_db, sql, parameters, fields, rows, [this](int rc) {
            return LedgerError(Kind::Database, QString::fromUtf8(sqlite3_errmsg(m_db)) + QStringLiteral(" (")
                                                   + QString::number(rc) + QLatin1Char(')'));
        });
    }

private:
    sqlite3 *m_db;
};

} // namespace

void SqliteBackend::read(const QString &sql, const QHash<QString, QString> &parameters, std::vector<Field> &fields,
                         RowStore &rows)
{
    sqlite3 *db = StoreInternal::handle(m_connection);
    readWith(db, sql, parameters, fields, rows, [this](int rc) { return m_connection.errorFor(rc, Access::Read); });
    // A list is read from its first row to its last: the pages it leaves
    // in the connection's cache are the end of the table, which the next
    // statement seldom needs and the system's file cache holds anyway.
    sqlite3_db_release_memory(db);
}

// Opens the same file a second time, for reading only. Such a reader sees committed rows only, not
// those of a transaction still open on the main connection. It has no mutex, so two threads must
// not use it at once, and it is given no ScanCounts, so unreadable values go uncounted. The caller
// has to be ready for null, which is the answer when no file is open or the second open fails.
std::unique_ptr<LedgerBackend::Reader> SqliteBackend::reader()
{
    if (!StoreInternal::handle(m_connection))
        return nullptr;
    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(m_connection.filePath());
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || registerLedgerFunctions(db) != SQLITE_OK) {
        // A failed open usually still leaves a handle that must be closed; closing a null one does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Makes the code in a FileReader's message the detailed one, for instance 266 for a failed
    // read instead of the general 10.
    sqlite3_extended_result_codes(db, 1);
    // It reads a list from its first row to its last: pages once read are
    // not read again, and a small cache is memory kept for nothing.
    sqlite3_exec(db, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
    return std::make_unique<FileReader>(db);
}

// This is a second read of the file: another program's lock can refuse it
// as well, and then the open fails rather than going on without a key.
QByteArray SqliteBackend::keyColumn(const QByteArray &table)
{
    Prepared info;
    const QByteArray sql = "PRAGMA table_info(" + SqlNames::quoted(table) + ")";
    int rc = sqlite3_prepare_v2(StoreInternal::handle(m_connection), sql.constData(), -1, &info.st, nullptr);
    if (rc != SQLITE_OK)
        throw m_connection.errorFor(rc, Access::Read);
    QByteArray keyColumn;
    int keys = 0;
    while ((rc = sqlite3_step(info.st)) == SQLITE_ROW) {
        // Column 5 is the place within the primary key, counted from 1, and 0 for a column outside
        // it. A key over two columns therefore makes `keys` 2.
        if (sqlite3_column_int(info.st, 5) > 0) {
            ++keys;
            const QByteArray type = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(info.st, 2)));
            // Only a column declared as exactly INTEGER can stand for the rowid; a key declared
            // INT does not.
            if (type.compare("INTEGER", Qt::CaseInsensitive) == 0)
                keyColumn = reinterpret_cast<const char *>(sqlite3_column_text(info.st, 1));
        }
    }
    if (rc != SQLITE_DONE)
        throw m_connection.errorFor(rc, Access::Read);
    return keys == 1 ? keyColumn : QByteArray();
}

// Returns whether a row was written. False for an update or a delete means that no row matches the
// values read earlier any more. `written` gets the row in the order of w.returning, and stays
// empty for a delete.
bool SqliteBackend::write(const RowWrite &w, RowStore &written)
{
    using K = RowWrite::Kind;
    const QByteArray table = SqlNames::quoted(w.table);
    QByteArray sql;
    if (w.kind == K::Insert) {
        QByteArray marks;
        for (std::size_t i = 0; i < w.columns.size(); ++i)
            marks += i ? ", ?" : "?";
        // SQLite accepts no empty column list, so a row without values needs DEFAULT VALUES; three
        // columns give the marks "?, ?, ?".
        sql = "INSERT INTO " + table
              + (w.columns.empty() ? QByteArray(" DEFAULT VALUES")
                                   : " (" + SqlNames::list(w.columns) + ") VALUES (" + marks + ")");
    } else {
        // Matches the row as it was read, compared with IS so that NULLs
        // match. Without a key, the first such row.
        QByteArray match;
        for (const QByteArray &c : w.matchColumns)
            match += (match.isEmpty() ? "" : " AND ") + SqlNames::quoted(c) + " IS ?";
        // Twin rows with equal values would all match; the inner SELECT narrows them to one rowid.
        // Its marks still come after those of SET, so the order of binding stays the same.
        if (!w.keyed)
            match = "rowid = (SELECT rowid FROM " + table + " WHERE " + match + " LIMIT 1)";
        sql = w.kind == K::Update ? "UPDATE " + table + " SET " + SqlNames::list(w.columns, " = ?") + " WHERE " + match
                                  : "DELETE FROM " + table + " WHERE " + match;
    }
    // Gives back the row as the statement stored it, with its new key and defaults filled in.
    if (w.kind != K::Delete)
        sql += " RETURNING " + SqlNames::list(w.returning);

    sqlite3 *db = StoreInternal::handle(m_connection);
    // Kept prepared: compiling a write (with the history's triggers in it)
    // costs more than running it.
    CachedStatement s(StoreInternal::statements(m_connection), db, sql);
    int rc = s.rc;
    if (rc != SQLITE_OK)
        throw m_connection.errorFor(rc, Access::Write);
    // One index runs through both loops, because the marks for new values stand before those of
    // the match: after two values, the match begins at 3.
    int index = 1;
    for (const QVariant &v : w.values)
        bindVariant(s.st, index++, v);
    for (const CellView &c : w.matchValues)
        bindCell(s.st, index++, c);

    bool found = false;
    written.reset(int(w.returning.size()));
    // Steps on to the end although only the first row is kept, since an error can come until
    // SQLITE_DONE.
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        if (!found)
            written.appendFrom(s.st);
        found = true;
    }
    if (rc != SQLITE_DONE)
        throw m_connection.errorFor(rc, Access::Write);
    // A delete returns no row, so it is judged by its count, which leaves out rows that triggers
    // changed.
    return w.kind == K::Delete ? sqlite3_changes(db) == 1 : found;
}

void SqliteBackend::begin()
{
    // IMMEDIATE takes the write lock now, so that another writer is met here and not halfway
    // through the changes.
    StoreInternal::execute(m_connection, "BEGIN IMMEDIATE");
    try {
        m_history.prepareWrite();
    } catch (...) {
        // The transaction is already open at this point; left open, it would make the next BEGIN
        // fail. rollback() cannot throw, so the first error reaches the caller.
        rollback();
        throw;
    }
}

// Stops the watch but keeps what it collected, so watchedChanges() can still be called afterwards.
// If SQLite refuses the COMMIT as busy, the transaction stays open and needs a rollback().
void SqliteBackend::commit()
{
    stopWatching();
    StoreInternal::execute(m_connection, "COMMIT");
}

void SqliteBackend::rollback() noexcept
{
    stopWatching();
    sqlite3 *db = StoreInternal::handle(m_connection);
    // After some errors, such as a full disk, SQLite may have rolled back by itself; autocommit is
    // then on again and there is nothing left to undo.
    if (db && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Adds the new rowids to the end of `keys`, in the order of the rows. When a row fails, *failedRow
// is its index from 0, and the rows before it are already inserted: taking them back is up to the
// caller's rollback. Values go in as text, which the column's affinity may turn into numbers.
void SqliteBackend::insertRows(const RowsInsert &insert, std::vector<qint64> *keys, qsizetype *failedRow)
{
    QByteArray marks;
    for (std::size_t i = 0; i < insert.columns.size(); ++i)
        marks += i ? ", ?" : "?";
    // OR REPLACE acts on the table's key, which is what replaceOn names.
    const QByteArray sql = QByteArray(insert.replaceOn.empty() ? "INSERT" : "INSERT OR REPLACE") + " INTO "
                           + SqlNames::quoted(insert.table) + " (" + SqlNames::list(insert.columns) + ") VALUES ("
                           + marks + ")";
    sqlite3 *db = StoreInternal::handle(m_connection);
    // Kept prepared: an import calls this once per chunk of its rows.
    CachedStatement s(StoreInternal::statements(m_connection), db, sql);
    int rc = s.rc;
    if (rc != SQLITE_OK)
        throw m_connection.errorFor(rc, Access::Write);
    const std::size_t width = insert.columns.size();
    const qsizetype rows = insert.rowCount();
    // `keys` may already hold those of earlier calls, so the room is added to its present size.
    if (keys)
        keys->reserve(keys->size() + std::size_t(rows));
    for (qsizetype r = 0; r < rows; ++r) {
        // A reset keeps the old bindings, so every column is bound again, NULLs too; otherwise a
        // missing value would repeat the one from the row before.
        sqlite3_reset(s.st);
        // The texts stay in `insert` until the step is done: bound without a copy.
        for (std::size_t c = 0; c < width; ++c) {
            // The values lie row after row in one list: with 3 columns, row 2 and column 1 are at
            // 2 * 3 + 1 = 7.
            const std::optional<QByteArray> &v = insert.values[std::size_t(r) * width + c];
            if (v)
                sqlite3_bind_text64(s.st, int(c + 1), v->constData(), sqlite3_uint64(v->size()), SQLITE_STATIC,
                                    SQLITE_UTF8);
            else
                sqlite3_bind_null(s.st, int(c + 1));
        }
        rc = sqlite3_step(s.st);
        if (rc != SQLITE_DONE) {
            if (failedRow)
                *failedRow = r;
            throw m_connection.errorFor(rc, Access::Write);
        }
        if (keys)
            keys->push_back(sqlite3_last_insert_rowid(db));
    }
}

// Binds `values` by position, the first to parameter 1, and returns all rows in memory. Only the
// first statement in `sql` is run.
LedgerBackend::Rows SqliteBackend::run(const QString &sql, const std::vector<QVariant> &values, qint64 *changed)
{
    sqlite3 *db = StoreInternal::handle(m_connection);
    const QByteArray text = sql.toUtf8();
    Prepared s;
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s.st, nullptr);
    // SQLite itself tells whether the compiled statement can write, which decides the kind of
    // error below and whether a count is reported.
    const Access access = s.st && sqlite3_stmt_readonly(s.st) ? Access::Read : Access::Write;
    if (rc != SQLITE_OK)
        throw m_connection.errorFor(rc, Access::Write);
    for (std::size_t i = 0; i < values.size(); ++i)
        bindVariant(s.st, int(i + 1), values[i]);

    Rows rows;
    const int columns = sqlite3_column_count(s.st);
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        std::vector<QVariant> &row = rows.emplace_back();
        row.reserve(std::size_t(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s.st, c)) {
            case SQLITE_NULL: row.emplace_back(); break;
            case SQLITE_INTEGER: row.emplace_back(qlonglong(sqlite3_column_int64(s.st, c))); break;
            case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(s.st, c)); break;
            // Text and blobs alike come out as a QString made from UTF-8.
            default:
                row.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.st, c)),
                                                   sqlite3_column_bytes(s.st, c)));
            }
        }
    }
    if (rc != SQLITE_DONE)
        throw m_connection.errorFor(rc, access);
    // After a read, SQLite's count is still that of an earlier write, so 0 is given instead.
    if (changed)
        *changed = access == Access::Write ? sqlite3_changes64(db) : 0;
    return rows;
}

// Compares the name exactly, upper and lower case included, though SQLite itself ignores case in
// table names. Temporary tables are not found.
bool SqliteBackend::hasTable(const QByteArray &table)
{
    Prepared s;
    int rc = sqlite3_prepare_v2(StoreInternal::handle(m_connection),
                                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &s.st, nullptr);
    if (rc != SQLITE_OK)
        throw m_connection.errorFor(rc, Access::Read);
    sqlite3_bind_text(s.st, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw m_connection.errorFor(rc, Access::Read);
    return rc == SQLITE_ROW;
}

namespace {

// Collects the tables a statement reads while it is compiled.
int noteRead(void *tables, int action, const char *table, const char *, const char *, const char *)
{
    // SQLite asks once for each column read, so a table can be in the list several times. The
    // answer is OK throughout: this only listens and forbids nothing.
    if (action == SQLITE_READ && table)
        static_cast<QStringList *>(tables)->append(QString::fromUtf8(table));
    return SQLITE_OK;
}

} // namespace

// Finds the triggers on ledger tables and the views that read one. A trigger's table is in the
// schema, but what a view reads shows only when it is compiled, so views are set aside first and
// tried one by one afterwards.
std::vector<ForeignObject> SqliteBackend::foreignObjects()
{
    sqlite3 *db = StoreInternal::handle(m_connection);
    Prepared s;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT type, name, tbl_name FROM main.sqlite_master "
                                "WHERE type IN ('trigger', 'view') ORDER BY type, name",
                                -1, &s.st, nullptr);
    if (rc != SQLITE_OK)
        throw m_connection.errorFor(rc, Access::Read);
    std::vector<std::pair<QByteArray, QString>> views;
    std::vector<ForeignObject> found;
    const QStringList &ledger = ForeignObjects::ledgerTables();
    // Gives the table's name as ledgerTables() spells it, or an empty string for any other table.
    auto ledgerTable = [&](const QString &t) -> QString {
        for (const QString &l : ledger)
            if (l.compare(t, Qt::CaseInsensitive) == 0)
                return l;
        return {};
    };
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        const QByteArray type = reinterpret_cast<const char *>(sqlite3_column_text(s.st, 0));
        const QByteArray name = reinterpret_cast<const char *>(sqlite3_column_text(s.st, 1));
        const QString table = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.st, 2)));
        // For a view, tbl_name is just its own name and tells nothing about the tables behind it.
        if (type == "view")
            views.emplace_back(name, table);
        else if (const QString on = ledgerTable(table); !on.isEmpty())
            found.push_back({ForeignObject::Kind::Trigger, QString::fromUtf8(name), on});
    }
    if (rc != SQLITE_DONE)
        throw m_connection.errorFor(rc, Access::Read);
    for (const auto &[name, table] : views) {
        QStringList read;
        // Compiling also opens up views within the view, so a ledger table is noted even when it
        // is read through another one.
        sqlite3_set_authorizer(db, noteRead, &read);
        Prepared v;
        const QByteArray sql = "SELECT * FROM main." + SqlNames::quoted(name);
        const int vrc = sqlite3_prepare_v2(db, sql.constData(), -1, &v.st, nullptr);
        // Has to go before this round ends: it points at `read`, which a later compile would
        // otherwise write to after its end.
        sqlite3_set_authorizer(db, nullptr, nullptr);
        // A view that does not compile may read anything.
        QString reads;
        // Keeps the first ledger table only, even if the view reads several.
        for (const QString &t : read)
            if (reads.isEmpty())
                reads = ledgerTable(t);
        if (vrc != SQLITE_OK || !reads.isEmpty())
            found.push_back({ForeignObject::Kind::View, QString::fromUtf8(name), reads});
    }
    return found;
}

// SQLite calls this in the middle of a statement, so it must not use the connection and only notes
// the change; the table name is copied, as it is good for this call only. A row that INSERT OR
// REPLACE pushes out is not reported, just the insert.
void SqliteBackend::changed(void *self, int operation, const char *database, const char *table, sqlite3_int64 rowid)
{
    // Leaves out changes to temporary tables and attached files.
    if (qstrcmp(database, "main") != 0)
        return;
    using K = RowChange::Kind;
    const K kind = operation == SQLITE_INSERT ? K::Insert : operation == SQLITE_UPDATE ? K::Update : K::Delete;
    static_cast<SqliteBackend *>(self)->m_changes.push_back({kind, QByteArray(table), qint64(rowid)});
}

// Starts with an empty list. A connection has one update hook, so this takes the place of any
// other, and the hook holds `this`: it must be gone before the backend is.
void SqliteBackend::watchChanges()
{
    m_changes.clear();
    m_watching = true;
    sqlite3_update_hook(StoreInternal::handle(m_connection), &SqliteBackend::changed, this);
}

// Hands the list over and leaves m_changes empty, so a second call gives an empty list.
std::optional<std::vector<LedgerBackend::RowChange>> SqliteBackend::watchedChanges()
{
    stopWatching();
    return std::exchange(m_changes, {});
}

void SqliteBackend::stopWatching() noexcept
{
    if (!m_watching)
        return;
    m_watching = false;
    // The connection may have been closed or moved to a server since the watch began; then there
    // is no SQLite handle here to take the hook from.
    if (sqlite3 *db = m_connection.isOpen() && !m_connection.isServer() ? StoreInternal::handle(m_connection) : nullptr)
        sqlite3_update_hook(db, nullptr, nullptr);
}
