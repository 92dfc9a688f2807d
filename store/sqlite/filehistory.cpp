#include "filehistory.h"

#include "historyrows.h"
#include "ledgerbackend.h"
#include "ledgerconnection.h"
#include "statementcache.h"
#include "store/messages/message.h"
#include "storeinternal.h"

#include <QRandomGenerator>

#include <algorithm>

#include <sqlite3.h>

namespace {

using namespace HistoryRows;
using Kind = LedgerError::Kind;

// The history's own tables. Columns without a type keep every value with
// its storage class, so that undo writes back exactly what was there.
const char CreateTables[] = R"(
-- One row per step (seq 0: its label, kind, time, state and transaction
-- token) followed by one row per row change (seq 1, 2, ...: table, old
-- and new rowid, old and new values). Clustered by (step, seq), so a post
-- adds its step and its change to one page of the file. A step the user
-- set aside has a row before them (seq -1: why in label, when in made).
CREATE TABLE IF NOT EXISTS ledgora_history (
  step    INTEGER NOT NULL,
  seq     INTEGER NOT NULL,
  label   TEXT,
  kind    TEXT,
  made    TEXT,
  undone  INTEGER,
  txn     INTEGER,
  tbl     TEXT,
  old_row INTEGER,
  new_row INTEGER,
  old_amount, old_date, old_item, old_remark,
  new_amount, new_date, new_item, new_remark,
  PRIMARY KEY (step, seq)
) WITHOUT ROWID;
-- Only the undone steps, which posts never touch.
CREATE INDEX IF NOT EXISTS ledgora_history_undone ON ledgora_history (step) WHERE seq = 0 AND undone = 1;
CREATE TABLE IF NOT EXISTS ledgora_bin (
  id      INTEGER PRIMARY KEY,
  tbl     TEXT NOT NULL,
  row     INTEGER,
  amount, date, item, remark,
  deleted TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS ledgora_bin_row ON ledgora_bin (tbl, row);
CREATE TABLE IF NOT EXISTS ledgora_setting (
  name  TEXT PRIMARY KEY,
  value
);
INSERT OR IGNORE INTO ledgora_setting (name, value) VALUES
  ('history_steps', 10000), ('history_days', 90), ('bin_days', 30);
)";

// Whether the step of the row aliased `s` was set aside: undo and redo pass
// over it.
#define SetAside(s) "EXISTS (SELECT 1 FROM ledgora_history WHERE step = " s ".step AND seq = -1)"

// The newest done step that is not set aside, or 0. The steps that can be
// redone are the undone ones above it; undone ones below it were left
// behind by a newer step.
#define LastDone                                                                                                       \
    "ifnull((SELECT step FROM ledgora_history d WHERE seq = 0 AND undone = 0 AND NOT " SetAside(                       \
        "d") " ORDER BY step DESC LIMIT 1), 0)"

// The undone steps that a newer step left behind: they can never be redone.
// One set aside stays for its reason, as long as steps are kept.
#define LeftBehind                                                                                                     \
    "(SELECT step FROM ledgora_history b WHERE seq = 0 AND undone = 1 AND step < " LastDone                            \
    " AND NOT " SetAside("b") ")"

// The columns of a step as oneStep() reads them, from ledgora_history s
// joined to its row of being set aside, a.
#define StepColumns "s.step, s.label, s.made, s.undone, a.label, a.made "
#define StepTables "FROM main.ledgora_history s LEFT JOIN main.ledgora_history a ON a.step = s.step AND a.seq = -1 "

} // namespace

struct FileHistory::Change {
    qint64 id = 0;
    QByteArray table;
    std::optional<qint64> oldRow, newRow;
    Values oldValues, newValues;
};

FileHistory::Transaction::Transaction(FileHistory *history, bool record)
    : m_history(history), m_wasRecording(history->m_recording)
{
    StoreInternal::execute(*m_history->m_connection, "BEGIN IMMEDIATE");
    m_history->m_recording = record;
}

FileHistory::Transaction::~Transaction()
{
    m_history->m_recording = m_wasRecording;
    if (!m_done && !sqlite3_get_autocommit(m_history->db()))
        sqlite3_exec(m_history->db(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void FileHistory::Transaction::commit()
{
    StoreInternal::execute(*m_history->m_connection, "COMMIT");
    m_done = true;
}

FileHistory::FileHistory(LedgerConnection *connection)
    : LedgerHistory(connection),
      // Tokens of different sessions and programs never meet.
      m_transaction(qint64(QRandomGenerator::global()->generate64() >> 2))
{
}

FileHistory::~FileHistory() { finalizeStatements(); }

sqlite3 *FileHistory::db() const { return StoreInternal::handle(*m_connection); }

void FileHistory::exec(const QByteArray &sql) const
{
    const int rc = sqlite3_exec(db(), sql.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
}

int FileHistory::onCommit(void *self)
{
    auto *h = static_cast<FileHistory *>(self);
    ++h->m_transaction;
    h->m_installedInTransaction = false;
    h->m_trimmedInTransaction = false;
    h->m_pendingLabel.clear();
    h->m_pendingKind.clear();
    return 0;
}

void FileHistory::onRollback(void *self)
{
    auto *h = static_cast<FileHistory *>(self);
    ++h->m_transaction;
    // Triggers created inside the transaction went with it.
    if (h->m_installedInTransaction)
        h->m_installed = false;
    if (h->m_trimmedInTransaction)
        h->m_trimmed = false;
    h->m_installedInTransaction = false;
    h->m_trimmedInTransaction = false;
    h->m_pendingLabel.clear();
    h->m_pendingKind.clear();
}

void FileHistory::registerFunctions()
{
    // The triggers ask the program: is this change to be recorded, which
    // transaction is it part of, and what is the step to be called.
    auto integer = [](sqlite3_context *c, int, sqlite3_value **) {
        auto *h = static_cast<FileHistory *>(sqlite3_user_data(c));
        sqlite3_result_int64(c, h->m_transaction);
    };
    auto recording = [](sqlite3_context *c, int, sqlite3_value **) {
        auto *h = static_cast<FileHistory *>(sqlite3_user_data(c));
        sqlite3_result_int(c, h->m_recording ? 1 : 0);
    };
    auto label = [](sqlite3_context *c, int, sqlite3_value **) {
        textResult(c, static_cast<FileHistory *>(sqlite3_user_data(c))->m_pendingLabel);
    };
    auto kind = [](sqlite3_context *c, int, sqlite3_value **) {
        textResult(c, static_cast<FileHistory *>(sqlite3_user_data(c))->m_pendingKind);
    };
    // Where the step and the change go: opens() is 1 when the transaction
    // has no step yet, step() is its number (the next one while it has
    // none), seq() the number of the next change in it.
    auto opens = [](sqlite3_context *c, int, sqlite3_value **) {
        if (const std::optional<Position> p = static_cast<FileHistory *>(sqlite3_user_data(c))->position(c))
            sqlite3_result_int(c, p->ours ? 0 : 1);
    };
    auto step = [](sqlite3_context *c, int, sqlite3_value **) {
        if (const std::optional<Position> p = static_cast<FileHistory *>(sqlite3_user_data(c))->position(c))
            sqlite3_result_int64(c, p->ours ? p->step : p->step + 1);
    };
    auto seq = [](sqlite3_context *c, int, sqlite3_value **) {
        if (const std::optional<Position> p = static_cast<FileHistory *>(sqlite3_user_data(c))->position(c))
            sqlite3_result_int64(c, p->ours ? p->seq + 1 : 1);
    };
    sqlite3_create_function_v2(db(), "ledgora_history_opens", 0, SQLITE_UTF8, this, opens, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db(), "ledgora_history_step", 0, SQLITE_UTF8, this, step, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db(), "ledgora_history_seq", 0, SQLITE_UTF8, this, seq, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db(), "ledgora_history_txn", 0, SQLITE_UTF8, this, integer, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db(), "ledgora_history_recording", 0, SQLITE_UTF8, this, recording, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db(), "ledgora_history_label", 0, SQLITE_UTF8, this, label, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db(), "ledgora_history_kind", 0, SQLITE_UTF8, this, kind, nullptr, nullptr, nullptr);
}

// Read from the table at every call, never remembered: a savepoint rolled
// back, or a step dropped, leaves nothing stale behind. Two lookups by the
// primary key, with statements prepared once per connection.
std::optional<FileHistory::Position> FileHistory::position(sqlite3_context *c)
{
    auto prepared = [&](sqlite3_stmt *&st, const char *sql) {
        if (!st && sqlite3_prepare_v3(db(), sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            sqlite3_result_error_code(c, sqlite3_errcode(db()));
            return false;
        }
        sqlite3_reset(st);
        return true;
    };
    if (!prepared(m_lastRow, "SELECT step, seq FROM main.ledgora_history ORDER BY step DESC, seq DESC LIMIT 1")
        || !prepared(m_stepToken, "SELECT txn FROM main.ledgora_history WHERE step = ?1 AND seq = 0"))
        return std::nullopt;
    Position p;
    int rc = sqlite3_step(m_lastRow);
    if (rc == SQLITE_ROW) {
        p.step = sqlite3_column_int64(m_lastRow, 0);
        p.seq = sqlite3_column_int64(m_lastRow, 1);
        rc = SQLITE_DONE;
    }
    sqlite3_reset(m_lastRow);
    if (rc == SQLITE_DONE && p.step > 0) {
        sqlite3_bind_int64(m_stepToken, 1, p.step);
        rc = sqlite3_step(m_stepToken);
        if (rc == SQLITE_ROW) {
            p.ours = sqlite3_column_type(m_stepToken, 0) == SQLITE_INTEGER
                     && sqlite3_column_int64(m_stepToken, 0) == m_transaction;
            rc = SQLITE_DONE;
        }
        sqlite3_reset(m_stepToken);
    }
    if (rc != SQLITE_DONE) {
        sqlite3_result_error_code(c, rc);
        return std::nullopt;
    }
    return p;
}

void FileHistory::finalizeStatements()
{
    sqlite3_finalize(m_lastRow);
    sqlite3_finalize(m_stepToken);
    m_lastRow = m_stepToken = nullptr;
}

bool FileHistory::tablesExist() const
{
    Prepared s;
    if (sqlite3_prepare_v2(db(),
                           "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name IN "
                           "('ledgora_history', 'ledgora_bin', 'ledgora_setting')",
                           -1, &s.st, nullptr)
        != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    const int rc = sqlite3_step(s.st);
    if (rc != SQLITE_ROW)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    return sqlite3_column_int(s.st, 0) == 3;
}

void FileHistory::createTables() { exec(CreateTables); }

// Tables of these names that another program made in its own shape would
// make every trigger fail, and with it every post: such a ledger is
// written without history instead.
bool FileHistory::tablesUsable() const
{
    for (const char *sql : {"SELECT step, seq, label, kind, made, undone, txn, tbl, old_row, new_row, old_amount, "
                            "old_date, old_item, old_remark, new_amount, new_date, new_item, new_remark "
                            "FROM main.ledgora_history",
                            "SELECT id, tbl, row, amount, date, item, remark, deleted FROM main.ledgora_bin",
                            "SELECT name, value FROM main.ledgora_setting"}) {
        sqlite3_stmt *st = nullptr;
        const int rc = sqlite3_prepare_v2(db(), sql, -1, &st, nullptr);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

void FileHistory::readLimits()
{
    m_limits = HistoryLimits();
    Prepared s;
    if (sqlite3_prepare_v2(db(), "SELECT name, value FROM main.ledgora_setting", -1, &s.st, nullptr) != SQLITE_OK)
        return;
    while (sqlite3_step(s.st) == SQLITE_ROW) {
        const QByteArray name = reinterpret_cast<const char *>(sqlite3_column_text(s.st, 0));
        bool ok = false;
        const qlonglong v =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.st, 1))).toLongLong(&ok);
        if (!ok || v < 0 || v > 100000000)
            continue;
        if (name == "history_steps")
            m_limits.maxSteps = int(v);
        else if (name == "history_days")
            m_limits.maxDays = int(v);
        else if (name == "bin_days")
            m_limits.binDays = int(v);
    }
}

void FileHistory::installTriggers()
{
    readLimits();
    // Statements inside a trigger name their tables unqualified; they are
    // the file's history tables.
    //
    // The first change of a transaction opens its step: a step row that
    // carries the transaction's token (ledgora_history_txn(), new at every
    // commit and rollback), so the next change of the same transaction
    // finds it on top. A savepoint rolled back takes its step with it.
    // Where the step and the change go is answered by the program's
    // functions from the table itself (see position()), with statements
    // prepared once: the bodies are compiled into every statement that
    // writes gain or expen, and the program prepares those for each post,
    // so they are kept to plain inserts. Everything else (dropping what a
    // new step left unreachable, trimming) is done by trim().
    QByteArray sql;
    const QByteArray openStep =
        "  INSERT INTO ledgora_history (step, seq, label, kind, made, undone, txn) SELECT ledgora_history_step(), 0, "
        "ledgora_history_label(), ledgora_history_kind(), "
        + QByteArray(Now) + ", 0, ledgora_history_txn() WHERE ledgora_history_opens();\n";
    const QByteArray stepId = "ledgora_history_step(), ledgora_history_seq()";
    for (const TableColumns &t : Tables) {
        const QByteArray table = t.table;
        auto values = [&](const char *which) {
            QByteArray v;
            for (const char *c : t.columns)
                v += QByteArray(", ") + which + "." + quoted(c);
            return v;
        };
        QByteArray differs = "OLD.rowid IS NOT NEW.rowid";
        for (const char *c : t.columns)
            differs += " OR OLD." + quoted(c) + " IS NOT NEW." + quoted(c);
        const QByteArray name = "ledgora_history_" + table;
        sql += "CREATE TEMP TRIGGER IF NOT EXISTS " + name + "_insert AFTER INSERT ON main." + table
               + " WHEN ledgora_history_recording() BEGIN\n" + openStep
               + "  INSERT INTO ledgora_history (step, seq, tbl, new_row, new_amount, new_date, new_item, new_remark) "
                 "VALUES ("
               + stepId + ", '" + table + "', NEW.rowid" + values("NEW") + ");\nEND;\n";
        sql += "CREATE TEMP TRIGGER IF NOT EXISTS " + name + "_update AFTER UPDATE ON main." + table
               + " WHEN ledgora_history_recording() AND (" + differs + ") BEGIN\n" + openStep
               + "  INSERT INTO ledgora_history (step, seq, tbl, old_row, new_row, old_amount, old_date, old_item, "
                 "old_remark, new_amount, new_date, new_item, new_remark) VALUES ("
               + stepId + ", '" + table + "', OLD.rowid, NEW.rowid" + values("OLD") + values("NEW") + ");\nEND;\n";
        // A deletion also puts the entry into the recycle bin.
        sql += "CREATE TEMP TRIGGER IF NOT EXISTS " + name + "_delete AFTER DELETE ON main." + table
               + " WHEN ledgora_history_recording() BEGIN\n" + openStep
               + "  INSERT INTO ledgora_history (step, seq, tbl, old_row, old_amount, old_date, old_item, old_remark) "
                 "VALUES ("
               + stepId + ", '" + table + "', OLD.rowid" + values("OLD") + ");\n"
               + "  INSERT INTO ledgora_bin (tbl, row, amount, date, item, remark, deleted) VALUES ('" + table
               + "', OLD.rowid" + values("OLD") + ", " + Now + ");\nEND;\n";
    }
    exec(sql);
    m_installed = true;
}

// Drops what the history no longer keeps: steps past history_days, the
// oldest steps beyond history_steps, bin entries past bin_days, and the
// undone steps that a newer step has left behind (they can never be redone).
void FileHistory::trim()
{
    // Steps are numbered in the order they were made, so both bounds are
    // found from one end of the table: the oldest step still young enough
    // (from the bottom up, stopping at once when nothing is old), and the
    // number below which there are more than history_steps steps. This runs
    // before a write, which may add a step: room is left for it.
    const QByteArray young = "(SELECT step FROM ledgora_history WHERE seq = 0 AND made >= "
                             "strftime('%Y-%m-%d %H:%M:%f', 'now', '-"
                             + QByteArray::number(m_limits.maxDays) + " days') ORDER BY step LIMIT 1)";
    const QByteArray keepFrom =
        "(SELECT max(step) FROM ledgora_history) + " + QByteArray::number(2 - std::max(1, m_limits.maxSteps));
    exec("DELETE FROM main.ledgora_history WHERE step < max(" + keepFrom + ", ifnull(" + young
         + ", (SELECT max(step) + 1 FROM ledgora_history)));\n"
           "DELETE FROM main.ledgora_history WHERE step IN " LeftBehind ";\n"
           "DELETE FROM main.ledgora_bin WHERE deleted < strftime('%Y-%m-%d %H:%M:%f', 'now', '-"
         + QByteArray::number(m_limits.binDays) + " days');");
}

void FileHistory::attach()
{
    finalizeStatements();
    m_installed = false;
    m_installedInTransaction = false;
    m_trimmed = false;
    m_unusable = false;
    m_recording = true;
    sqlite3_commit_hook(db(), &FileHistory::onCommit, this);
    sqlite3_rollback_hook(db(), &FileHistory::onRollback, this);
    registerFunctions();
    // Opening writes nothing: the file may yet turn out damaged, or be
    // read-only. Triggers live in the connection's TEMP schema.
    try {
        if (tablesExist()) {
            m_unusable = !tablesUsable();
            if (!m_unusable)
                installTriggers();
        } else {
            // A view (or anything but a table) under one of the names takes
            // no rows: such a ledger is written without history too.
            Prepared s;
            m_unusable = sqlite3_prepare_v2(db(),
                                            "SELECT 1 FROM main.sqlite_master WHERE type <> 'table' AND name IN "
                                            "('ledgora_history', 'ledgora_bin', 'ledgora_setting')",
                                            -1, &s.st, nullptr)
                             == SQLITE_OK
                         && sqlite3_step(s.st) == SQLITE_ROW;
        }
    } catch (const LedgerError &) {
        m_installed = false;
    }
}

void FileHistory::detach()
{
    if (!db())
        return;
    sqlite3_commit_hook(db(), nullptr, nullptr);
    sqlite3_rollback_hook(db(), nullptr, nullptr);
    finalizeStatements();
    m_installed = false;
}

void FileHistory::prepareWrite()
{
    if (m_unusable)
        return;
    if (!m_installed) {
        if (!tablesExist())
            createTables();
        installTriggers();
        m_installedInTransaction = true;
    }
    // At the first write of a session and then every 1 % of history_steps
    // writes, so the history holds at most 1 % more steps for a while.
    if (!m_trimmed || ++m_writesSinceTrim >= std::max(1, m_limits.maxSteps / 100)) {
        trim();
        m_trimmed = true;
        m_trimmedInTransaction = true;
        m_writesSinceTrim = 0;
    }
}

void FileHistory::labelStep(const QString &label)
{
    m_pendingLabel = label;
    if (!m_installed || sqlite3_get_autocommit(db()))
        return;
    Prepared s;
    if (sqlite3_prepare_v2(db(),
                           "UPDATE main.ledgora_history SET label = ?1 WHERE step = (SELECT max(step) FROM "
                           "main.ledgora_history) AND seq = 0 AND txn = ledgora_history_txn()",
                           -1, &s.st, nullptr)
        != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    bindValue(s.st, 1, label);
    const int rc = sqlite3_step(s.st);
    if (rc != SQLITE_DONE)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
}

QList<FileHistory::Change> FileHistory::changesOf(qint64 stepId) const
{
    Prepared s;
    if (sqlite3_prepare_v2(
            db(),
            "SELECT seq, tbl, old_row, new_row, old_amount, old_date, old_item, old_remark, new_amount, "
            "new_date, new_item, new_remark FROM main.ledgora_history WHERE step = ?1 AND seq > 0 ORDER BY seq",
            -1, &s.st, nullptr)
        != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    sqlite3_bind_int64(s.st, 1, stepId);
    QList<Change> changes;
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        Change c;
        c.id = sqlite3_column_int64(s.st, 0);
        c.table = reinterpret_cast<const char *>(sqlite3_column_text(s.st, 1));
        if (sqlite3_column_type(s.st, 2) != SQLITE_NULL)
            c.oldRow = sqlite3_column_int64(s.st, 2);
        if (sqlite3_column_type(s.st, 3) != SQLITE_NULL)
            c.newRow = sqlite3_column_int64(s.st, 3);
        for (int i = 0; i < 4; ++i) {
            c.oldValues[std::size_t(i)] = columnValue(s.st, 4 + i);
            c.newValues[std::size_t(i)] = columnValue(s.st, 8 + i);
        }
        changes << c;
    }
    if (rc != SQLITE_DONE)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    return changes;
}

QString FileHistory::describe(qint64 stepId, const QString &label) const
{
    if (!label.isEmpty())
        return label;
    const QList<Change> changes = changesOf(stepId);
    if (changes.isEmpty())
        return describeChanges(0, false, false, {}, {});
    const Change &c = changes.first();
    return describeChanges(changes.size(), !c.oldRow, !c.newRow, c.oldValues, c.newValues);
}

std::optional<HistoryStep> FileHistory::oneStep(const QByteArray &sql) const
{
    if (!db() || !tablesExist())
        return std::nullopt;
    Prepared s;
    if (sqlite3_prepare_v2(db(), sql.constData(), int(sql.size()), &s.st, nullptr) != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    const int rc = sqlite3_step(s.st);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    HistoryStep step;
    step.id = sqlite3_column_int64(s.st, 0);
    step.made = fromStored(columnValue(s.st, 2).toString());
    step.undone = sqlite3_column_int(s.st, 3) != 0;
    step.setAside = sqlite3_column_type(s.st, 5) != SQLITE_NULL;
    step.asideReason = columnValue(s.st, 4).toString();
    step.asideMade = fromStored(columnValue(s.st, 5).toString());
    step.label = describe(step.id, columnValue(s.st, 1).toString());
    return step;
}

std::optional<HistoryStep> FileHistory::nextUndo() const
{
    return oneStep("SELECT " StepColumns StepTables
                   "WHERE s.seq = 0 AND s.undone = 0 AND NOT " SetAside("s") " ORDER BY s.step DESC LIMIT 1");
}

std::optional<HistoryStep> FileHistory::nextRedo() const
{
    return oneStep("SELECT " StepColumns StepTables "WHERE s.seq = 0 AND s.undone = 1 AND s.step > " LastDone
                   " AND NOT " SetAside("s") " ORDER BY s.step LIMIT 1");
}

QList<HistoryStep> FileHistory::steps() const
{
    QList<HistoryStep> list;
    if (!db() || !tablesExist())
        return list;
    // One statement for the whole list, with each step's first change and
    // its number of changes: the list holds up to history_steps steps.
    Prepared s;
    if (sqlite3_prepare_v2(
            db(),
            "SELECT s.step, s.label, s.made, s.undone, "
            "(SELECT count(*) FROM main.ledgora_history WHERE step = s.step AND seq > 0), "
            "c.old_row IS NULL, c.new_row IS NULL, c.old_amount, c.old_date, c.old_item, c.old_remark, "
            "c.new_amount, c.new_date, c.new_item, c.new_remark, a.label, a.made "
            "FROM main.ledgora_history s LEFT JOIN main.ledgora_history c ON c.step = s.step AND c.seq = 1 "
            "LEFT JOIN main.ledgora_history a ON a.step = s.step AND a.seq = -1 "
            "WHERE s.seq = 0 AND (s.undone = 0 OR s.step > " LastDone " OR a.step IS NOT NULL) "
            "ORDER BY s.undone = 1 AND a.step IS NULL DESC, s.step DESC",
            -1, &s.st, nullptr)
        != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        HistoryStep step;
        step.id = sqlite3_column_int64(s.st, 0);
        step.label = columnValue(s.st, 1).toString();
        step.made = fromStored(columnValue(s.st, 2).toString());
        step.undone = sqlite3_column_int(s.st, 3) != 0;
        step.setAside = sqlite3_column_type(s.st, 16) != SQLITE_NULL;
        step.asideReason = columnValue(s.st, 15).toString();
        step.asideMade = fromStored(columnValue(s.st, 16).toString());
        if (step.label.isEmpty()) {
            Values oldValues, newValues;
            for (int i = 0; i < 4; ++i) {
                oldValues[std::size_t(i)] = columnValue(s.st, 7 + i);
                newValues[std::size_t(i)] = columnValue(s.st, 11 + i);
            }
            step.label = describeChanges(sqlite3_column_int64(s.st, 4), sqlite3_column_int(s.st, 5) != 0,
                                         sqlite3_column_int(s.st, 6) != 0, oldValues, newValues);
        }
        list << step;
    }
    if (rc != SQLITE_DONE)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    return list;
}

std::optional<Values> FileHistory::readRow(const QByteArray &table, qint64 row) const
{
    const TableColumns *t = columnsOf(table);
    const QByteArray sql = "SELECT " + columnList(*t) + " FROM main." + table + " WHERE rowid = ?1";
    // Kept prepared: an undo of an import reads every one of its rows.
    CachedStatement s(StoreInternal::statements(*m_connection), db(), sql);
    if (s.rc != SQLITE_OK)
        throw m_connection->errorFor(s.rc, LedgerConnection::Access::Write);
    sqlite3_bind_int64(s.st, 1, row);
    const int rc = sqlite3_step(s.st);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    Values v;
    for (int i = 0; i < 4; ++i)
        v[std::size_t(i)] = columnValue(s.st, i);
    return v;
}

// Moves one row change backwards (undoing) or forwards: the row must hold
// what the change left (or found); then it gets what the change found (or
// left). An entry that disappears again by a redone deletion, or by undoing
// a restore, goes back into the bin; one that comes back leaves it.
void FileHistory::transition(const Change &c, bool undoing, bool restoreStep, qint64 stepId, const QString &stepLabel,
                             QHash<QString, QList<qint64>> &touched)
{
    const TableColumns *t = columnsOf(c.table);
    if (!t) {
        // A row of one of the program's own tables (recordRowChange()):
        // its key in old_item, its images in old_remark and new_remark.
        const QString table = QString::fromUtf8(c.table);
        if (!moveRow(table, c.oldValues[2].toString().toUtf8(), c.oldValues[3].toString().toUtf8(),
                     c.newValues[3].toString().toUtf8(), undoing))
            throw rowConflictError(undoing, stepId, stepLabel);
        touched[table];
        return;
    }
    const std::optional<qint64> fromRow = undoing ? c.newRow : c.oldRow;
    const std::optional<qint64> toRow = undoing ? c.oldRow : c.newRow;
    const Values &from = undoing ? c.newValues : c.oldValues;
    const Values &to = undoing ? c.oldValues : c.newValues;

    auto refuse = [&](const Values &entry) { return conflictError(undoing, stepId, stepLabel, entry); };
    if (fromRow) {
        const std::optional<Values> now = readRow(c.table, *fromRow);
        if (!now || !sameValues(*now, from))
            throw refuse(from);
    }
    if (toRow && toRow != fromRow && readRow(c.table, *toRow))
        throw refuse(to);

    const QByteArray table = "main." + c.table;
    const QByteArray columns = columnList(*t);
    auto run = [&](const QByteArray &sql, qint64 row, const Values *values) {
        CachedStatement s(StoreInternal::statements(*m_connection), db(), sql);
        if (s.rc != SQLITE_OK)
            throw m_connection->errorFor(s.rc, LedgerConnection::Access::Write);
        sqlite3_bind_int64(s.st, 1, row);
        if (values)
            for (int i = 0; i < 4; ++i)
                bindValue(s.st, i + 2, (*values)[std::size_t(i)]);
        const int rc = sqlite3_step(s.st);
        if (rc != SQLITE_DONE)
            throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    };
    if (fromRow && toRow && *fromRow == *toRow) {
        QByteArray set;
        for (int i = 0; i < 4; ++i)
            set += (i ? ", " : "") + quoted(t->columns[i]) + " = ?" + QByteArray::number(i + 2);
        run("UPDATE " + table + " SET " + set + " WHERE rowid = ?1", *toRow, &to);
    } else {
        if (fromRow) {
            run("DELETE FROM " + table + " WHERE rowid = ?1", *fromRow, nullptr);
            if (!undoing || restoreStep)
                run("INSERT INTO main.ledgora_bin (tbl, row, amount, date, item, remark, deleted) VALUES ('" + c.table
                        + "', ?1, ?2, ?3, ?4, ?5, " + Now + ")",
                    *fromRow, &from);
        }
        if (toRow) {
            run("INSERT INTO " + table + " (rowid, " + columns + ") VALUES (?1, ?2, ?3, ?4, ?5)", *toRow, &to);
            run("DELETE FROM main.ledgora_bin WHERE id = (SELECT id FROM main.ledgora_bin WHERE tbl = '" + c.table
                    + "' AND row = ?1 AND amount IS ?2 AND date IS ?3 AND item IS ?4 AND remark IS ?5 "
                      "ORDER BY id DESC LIMIT 1)",
                *toRow, &to);
        }
    }
    for (const std::optional<qint64> &row : {fromRow, toRow})
        if (row && !touched[QString::fromLatin1(c.table)].contains(*row))
            touched[QString::fromLatin1(c.table)].append(*row);
}

void FileHistory::takeStep(qint64 stepId, bool undoing, QHash<QString, QList<qint64>> &touched,
                           const Progress &progress)
{
    QString label;
    bool restoreStep = false;
    {
        Prepared s;
        if (sqlite3_prepare_v2(db(), "SELECT label, kind FROM main.ledgora_history WHERE step = ?1 AND seq = 0", -1,
                               &s.st, nullptr)
            != SQLITE_OK)
            throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
        sqlite3_bind_int64(s.st, 1, stepId);
        if (sqlite3_step(s.st) == SQLITE_ROW) {
            label = columnValue(s.st, 0).toString();
            restoreStep = columnValue(s.st, 1).toString() == QLatin1String("restore");
        }
    }
    label = describe(stepId, label);
    QList<Change> changes = changesOf(stepId);
    if (undoing)
        std::reverse(changes.begin(), changes.end());
    qint64 done = 0;
    for (const Change &c : changes) {
        if (progress && done % 200 == 0 && !progress(done, changes.size()))
            throw LedgerError(Kind::Cancelled, Message{undoing ? MessageId::UndoCancelled : MessageId::RedoCancelled});
        transition(c, undoing, restoreStep, stepId, label, touched);
        ++done;
    }
    Prepared s;
    if (sqlite3_prepare_v2(db(), "UPDATE main.ledgora_history SET undone = ?2 WHERE step = ?1 AND seq = 0", -1, &s.st,
                           nullptr)
        != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    sqlite3_bind_int64(s.st, 1, stepId);
    sqlite3_bind_int(s.st, 2, undoing ? 1 : 0);
    const int rc = sqlite3_step(s.st);
    if (rc != SQLITE_DONE)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
}

int FileHistory::move(bool undoing, std::optional<qint64> until, const Progress &progress,
                      QHash<QString, QList<qint64>> &touched)
{
    Transaction transaction(this, false);
    prepareWrite();
    // Undone steps below the newest done one were left behind by a newer
    // step; once that step is undone they would look redoable again.
    exec("DELETE FROM main.ledgora_history WHERE step IN " LeftBehind ";");
    const int taken = walk(
        undoing, until, [&] { return undoing ? nextUndo() : nextRedo(); },
        [&](const HistoryStep &step) { takeStep(step.id, undoing, touched, progress); });
    transaction.commit();
    return taken;
}

void FileHistory::appendRowChange(const QString &table, const QByteArray &key, const QByteArray &before,
                                  const QByteArray &after)
{
    if (!m_recording)
        return;
    // As the triggers record a change of an entry: the step opened by the
    // transaction's first change, then the change in the next place.
    exec("INSERT INTO main.ledgora_history (step, seq, label, kind, made, undone, txn) SELECT ledgora_history_step(), "
         "0, ledgora_history_label(), ledgora_history_kind(), "
         + QByteArray(Now) + ", 0, ledgora_history_txn() WHERE ledgora_history_opens()");
    Prepared s;
    if (sqlite3_prepare_v2(db(),
                           "INSERT INTO main.ledgora_history (step, seq, tbl, old_item, old_remark, new_remark) "
                           "VALUES (ledgora_history_step(), ledgora_history_seq(), ?1, ?2, ?3, ?4)",
                           -1, &s.st, nullptr)
        != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    bindValue(s.st, 1, table);
    bindValue(s.st, 2, QString::fromUtf8(key));
    bindValue(s.st, 3, before.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(before)));
    bindValue(s.st, 4, after.isEmpty() ? QVariant() : QVariant(QString::fromUtf8(after)));
    const int rc = sqlite3_step(s.st);
    if (rc != SQLITE_DONE)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
}

void FileHistory::putAside(qint64 stepId, const QString &reason)
{
    const LedgerError gone(Kind::State, Message{MessageId::StepNoLongerInHistory});
    Transaction transaction(this, false);
    if (!tablesExist())
        throw gone;
    const QByteArray sql = "INSERT OR IGNORE INTO main.ledgora_history (step, seq, label, made) SELECT step, -1, ?2, "
                           + QByteArray(Now) + " FROM main.ledgora_history WHERE step = ?1 AND seq = 0";
    Prepared s;
    if (sqlite3_prepare_v2(db(), sql.constData(), int(sql.size()), &s.st, nullptr) != SQLITE_OK)
        throw m_connection->errorFor(sqlite3_errcode(db()), LedgerConnection::Access::Write);
    sqlite3_bind_int64(s.st, 1, stepId);
    bindValue(s.st, 2, reason);
    const int rc = sqlite3_step(s.st);
    if (rc != SQLITE_DONE)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    if (sqlite3_changes(db()) == 0
        && !oneStep("SELECT " StepColumns StepTables "WHERE s.seq = 0 AND s.step = " + QByteArray::number(stepId)))
        throw gone;
    transaction.commit();
}
