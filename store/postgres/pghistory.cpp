/*
 * Reads the undo steps and the recycle bin from the server's tables and has the server's functions
 * change ledger rows. In ledgora_history a step is its row of seq 0, its changes are the rows from
 * seq 1 up, and a row of seq -1 marks it as set aside. nextUndo(), nextRedo() and steps() share
 * one SELECT, whose column order stepAt() depends on. move() and putBack() do their work through
 * inTransaction(), so a failure halfway leaves the ledger as it was. While that runs,
 * m_inTransaction makes the reading methods refuse a retry.
 */
#include "pghistory.h"

#include "pgconnection.h"
#include "store/messages/message.h"
#include "store/sqlite/historyrows.h"

#include <QStringList>

using namespace HistoryRows;
using Kind = LedgerError::Kind;

namespace {

// A step's fields and, for one without a name, what its first change did
// and how many changes it has, as the history lists show it; then why and
// when it was set aside (its row of seq -1, a), or NULL.
const char StepColumns[] =
    "SELECT s.step, s.label, to_char(s.made AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), s.undone, "
    "(SELECT count(*) FROM ledgora_history WHERE step = s.step AND seq > 0), "
    "c.old_row IS NULL, c.new_row IS NULL, c.old_amount, c.old_date, c.old_item, c.old_remark, "
    "c.new_amount, c.new_date, c.new_item, c.new_remark, "
    "a.label, to_char(a.made AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS') "
    "FROM ledgora_history s LEFT JOIN ledgora_history c ON c.step = s.step AND c.seq = 1 "
    "LEFT JOIN ledgora_history a ON a.step = s.step AND a.seq = -1 ";

// The newest done step that is not set aside, or 0, as the server's
// ledgora_last_done() gives it; written out here so that the program's own
// statements hold also on a server whose functions predate steps set aside.
#define LastDone                                                                                                       \
    "coalesce((SELECT d.step FROM ledgora_history d WHERE d.seq = 0 AND NOT d.undone AND NOT EXISTS "                  \
    "(SELECT 1 FROM ledgora_history x WHERE x.step = d.step AND x.seq = -1) ORDER BY d.step DESC LIMIT 1), 0)"

// The server sends a boolean as "t" or "f"; a NULL arrives as empty text and so counts as false.
bool isTrue(const PgResult &r, int row, int column) { return r.raw(row, column) == "t"; }

// Takes four neighbouring columns from `first` on. The queries that feed it must list amount,
// date, item and remark in that order; a NULL becomes an invalid QVariant.
Values valuesAt(const PgResult &r, int row, int first)
{
    Values v;
    for (int i = 0; i < 4; ++i)
        v[std::size_t(i)] = r.value(row, first + i);
    return v;
}

// The numbers here are positions in StepColumns: 0 to 3 the step, 4 to 6 the facts about its
// changes, 7 to 10 the old values, 11 to 14 the new ones, 15 and 16 the row of seq -1. A column
// added in the middle there shifts them all.
HistoryStep stepAt(const PgResult &r, int row)
{
    HistoryStep step;
    step.id = r.value(row, 0).toLongLong();
    step.label = r.value(row, 1).toString();
    step.made = fromStored(r.value(row, 2).toString());
    step.undone = isTrue(r, row, 3);
    if (step.label.isEmpty())
        step.label = describeChanges(r.value(row, 4).toLongLong(), isTrue(r, row, 5), isTrue(r, row, 6),
                                     valuesAt(r, row, 7), valuesAt(r, row, 11));
    // The time decides, not the reason: the LEFT JOIN leaves it NULL when there is no row of seq
    // -1, and putAside() fills it with now().
    step.setAside = !r.isNull(row, 16);
    step.asideReason = r.value(row, 15).toString();
    step.asideMade = fromStored(r.value(row, 16).toString());
    return step;
}

// Builds PostgreSQL's array text: 3 and 17 give "{3,17}", an empty list gives "{}". A size above 1
// means that a number already follows the brace, so a comma is due.
QByteArray idArray(const QList<qint64> &ids)
{
    QByteArray text = "{";
    for (qint64 id : ids)
        text += (text.size() > 1 ? "," : "") + QByteArray::number(id);
    return text + "}";
}

} // namespace

// Does not nest: there is one flag, and an inner call would clear it while the outer body still
// runs. Whatever `body` throws reaches the caller after the rollback.
template<typename Body>
void PgHistory::inTransaction(Body body)
{
    // BEGIN may be repeated on a new connection because nothing has been done yet that could be
    // lost; the flag is set after it, once the transaction is open.
    m_pg.exec("BEGIN", {}, PgConnection::Retry::OnLostConnection);
    m_inTransaction = true;
    try {
        body();
        m_inTransaction = false;
        m_pg.exec("COMMIT");
    } catch (...) {
        m_inTransaction = false;
        // With the connection gone there is nothing to send: the server drops an unfinished
        // transaction by itself. An error from ROLLBACK is swallowed so that the caller gets the
        // first error, the one that explains the failure.
        if (m_pg.isConnected()) {
            try {
                m_pg.exec("ROLLBACK");
            } catch (const LedgerError &) {
            }
        }
        throw;
    }
}

// Needs an open transaction around it; without one the setting would end together with its own
// statement and name nothing.
void PgHistory::labelStep(const QString &label)
{
    // Both last until the transaction ends: a step opened later takes the
    // name from the setting, one already open gets it now.
    m_pg.exec("SELECT set_config('ledgora.label', $1, true)", {PgParam::string(label)});
    // The setting holds the step's number before a colon, so "42:7" names step 42. When it is
    // missing or empty, nullif() yields NULL instead of a failing cast, and the UPDATE matches no
    // row.
    m_pg.exec("UPDATE ledgora_history SET label = $1 WHERE seq = 0 AND step = "
              "nullif(split_part(current_setting('ledgora.step', true), ':', 1), '')::bigint",
              {PgParam::string(label)});
}

// `where` is pasted into the statement unescaped, so it must be fixed SQL text. It refers to the
// aliases of StepColumns (s the step, c its first change, a its row of seq -1) and brings its own
// ORDER BY and LIMIT.
std::optional<HistoryStep> PgHistory::oneStep(const QByteArray &where) const
{
    const PgResult r = m_pg.exec(StepColumns + where, {},
                                 m_inTransaction ? PgConnection::Retry::Never : PgConnection::Retry::OnLostConnection);
    if (r.rowCount() == 0)
        return std::nullopt;
    return stepAt(r, 0);
}

// The highest done step that is not set aside. With 5 done, 6 set aside and 7 undone, this is 5.
std::optional<HistoryStep> PgHistory::nextUndo() const
{
    return oneStep("WHERE s.seq = 0 AND NOT s.undone AND a.step IS NULL ORDER BY s.step DESC LIMIT 1");
}

// The lowest undone step above the last done one, so steps are redone in the order they were made.
// With 5 done and 6 and 7 undone, this is 6; once a new step 8 is done, 6 and 7 lie below it and
// there is nothing to redo.
std::optional<HistoryStep> PgHistory::nextRedo() const
{
    return oneStep("WHERE s.seq = 0 AND s.undone AND a.step IS NULL AND s.step > " LastDone " ORDER BY s.step LIMIT 1");
}

// Leaves out undone steps that a newer done step has overtaken, unless they are set aside. The
// redoable steps come first, then the done and set-aside ones, each group newest first: with 4
// done, 5 set aside, 6 and 7 undone the order is 7, 6, 5, 4.
QList<HistoryStep> PgHistory::steps() const
{
    const PgResult r = m_pg.exec(QByteArray(StepColumns)
                                     + "WHERE s.seq = 0 AND (NOT s.undone OR s.step > " LastDone
                                       " OR a.step IS NOT NULL) ORDER BY s.undone AND a.step IS NULL DESC, s.step DESC",
                                 {}, PgConnection::Retry::OnLostConnection);
    QList<HistoryStep> list;
    list.reserve(r.rowCount());
    for (int row = 0; row < r.rowCount(); ++row)
        list << stepAt(r, row);
    return list;
}

// Gives walk() one function that picks the next step and one that moves it. Both run in the same
// transaction, so each pick already sees the steps moved before it, and a throw at any step takes
// back the whole run, not just that step.
int PgHistory::move(bool undoing, std::optional<qint64> until, const Progress &progress,
                    QHash<QString, QList<qint64>> &touched)
{
    int taken = 0;
    inTransaction([&] {
        // Undone steps that a newer step left behind can never be redone.
        // One set aside stays, for its reason.
        m_pg.exec("DELETE FROM ledgora_history WHERE step IN (SELECT b.step FROM ledgora_history b "
                  "WHERE b.seq = 0 AND b.undone AND b.step < " LastDone " AND NOT EXISTS "
                  "(SELECT 1 FROM ledgora_history x WHERE x.step = b.step AND x.seq = -1))");
        // The number of steps ahead is not counted beforehand, so progress hears a total one above
        // what is done: (0, 1), then (1, 2).
        int done = 0;
        taken = walk(
            undoing, until, [&] { return undoing ? nextUndo() : nextRedo(); },
            [&](const HistoryStep &next) {
                if (progress && !progress(done, done + 1))
                    throw LedgerError(Kind::Cancelled,
                                      Message{undoing ? MessageId::UndoCancelled : MessageId::RedoCancelled});
                const PgParam step = PgParam::bigint(next.id);
                // The server answers with a status and, for a conflict, the seq of the change that
                // failed. Every status but "ok" ends in a throw, and so in a rollback.
                const PgResult r = m_pg.exec("SELECT status, change FROM ledgora_take_step($1, $2)",
                                             {step, {PgType::Bool, undoing ? "true" : "false"}});
                const QString status = r.value(0, 0).toString();
                if (status == QLatin1String("taken"))
                    throw LedgerError(
                        Kind::Conflict,
                        Message{MessageId::ServerStepTaken,
                                {LedgerMessages::text(undoing ? MessageId::Undo : MessageId::Redo), next.label}});
                if (status == QLatin1String("row changed"))
                    throw rowConflictError(undoing, next.id, next.label);
                if (status != QLatin1String("ok")) {
                    // The entry as the step has it where the ledger differs: what
                    // should still be there, or what could not go back in.
                    const bool occupied = status == QLatin1String("occupied");
                    // Undoing expects the new values in the ledger and puts the old ones back;
                    // redoing is the reverse. So an undo that finds the entry different shows the
                    // new side, and one that finds its place occupied shows the old side; for a
                    // redo the two swap.
                    const bool newSide = undoing != occupied;
                    const PgResult c = m_pg.exec(newSide ? "SELECT new_amount, new_date, new_item, new_remark FROM "
                                                           "ledgora_history WHERE step = $1 AND seq = $2"
                                                         : "SELECT old_amount, old_date, old_item, old_remark FROM "
                                                           "ledgora_history WHERE step = $1 AND seq = $2",
                                                 {step, PgParam::bigint(r.value(0, 1).toLongLong())});
                    // If the change's row cannot be found, the error is still raised, with empty
                    // values.
                    throw conflictError(undoing, next.id, next.label, c.rowCount() ? valuesAt(c, 0, 0) : Values());
                }
                const PgResult rows =
                    m_pg.exec("SELECT tbl, old_row, new_row FROM ledgora_history WHERE step = $1 AND seq > 0", {step});
                for (int i = 0; i < rows.rowCount(); ++i) {
                    // Creates the table's entry even when the change has no row number on either
                    // side, so the caller still learns that the table was touched.
                    touched[rows.value(i, 0).toString()];
                    for (int column : {1, 2})
                        if (!rows.isNull(i, column)) {
                            QList<qint64> &list = touched[rows.value(i, 0).toString()];
                            // A change with the same number as old and new row, say 12 and 12, is
                            // listed once, also when several steps touch that row.
                            if (const qint64 id = rows.value(i, column).toLongLong(); !list.contains(id))
                                list.append(id);
                        }
                }
                ++done;
            });
    });
    return taken;
}

// The INSERT runs although the final SELECT does not read from it, as PostgreSQL completes every
// data-changing WITH part. The count is of steps found, not rows inserted: a step already set
// aside gives 1 and passes quietly.
void PgHistory::putAside(qint64 stepId, const QString &reason)
{
    // One statement, its own transaction: the step's row of seq -1, unless
    // it has one (the first reason stays).
    const PgResult r = m_pg.exec("WITH step AS (SELECT step FROM ledgora_history WHERE step = $1 AND seq = 0), "
                                 "aside AS (INSERT INTO ledgora_history (step, seq, label, made) "
                                 "SELECT step, -1, $2, now() FROM step ON CONFLICT (step, seq) DO NOTHING) "
                                 "SELECT count(*) FROM step",
                                 {PgParam::bigint(stepId), PgParam::string(reason)});
    // 0 means that the step has left the history since the caller saw it.
    if (r.value(0, 0).toLongLong() == 0)
        throw LedgerError(Kind::State, Message{MessageId::StepNoLongerInHistory});
}

// Newest deletion first; the id settles the order of entries deleted at the same moment.
QList<BinEntry> PgHistory::binEntries() const
{
    // Entries past bin_days are dropped by the next trim; until then they
    // are no longer shown either.
    const PgResult r =
        m_pg.exec("SELECT id, tbl, entry_row, amount, date, item, remark, "
                  "to_char(deleted AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS') FROM ledgora_bin "
                  "WHERE deleted >= now() - make_interval(days => ledgora_limit('bin_days', 30)) "
                  "ORDER BY deleted DESC, id DESC",
                  {}, m_inTransaction ? PgConnection::Retry::Never : PgConnection::Retry::OnLostConnection);
    QList<BinEntry> list;
    list.reserve(r.rowCount());
    for (int row = 0; row < r.rowCount(); ++row) {
        BinEntry e;
        e.id = r.value(row, 0).toLongLong();
        e.table = r.value(row, 1).toString();
        e.row = r.value(row, 2).toLongLong();
        e.values = valuesAt(r, row, 3);
        e.deleted = fromStored(r.value(row, 7).toString());
        list << e;
    }
    return list;
}

// Goes through binEntries() because the label needs the entry's values. Ids that are no longer in
// the bin, or are past its time limit, are dropped silently, and the entries go back in the order
// of the bin, not of `binIds`. When none is left, no transaction is opened.
QHash<QString, QList<qint64>> PgHistory::putBack(const QList<qint64> &binIds)
{
    QList<BinEntry> entries;
    for (const BinEntry &e : binEntries())
        if (binIds.contains(e.id))
            entries << e;
    QHash<QString, QList<qint64>> restored;
    if (!entries.isEmpty())
        inTransaction([&] {
            const QString label =
                entries.size() == 1
                    ? LedgerMessages::text(MessageId::StepRestoreEntry, {entryText(entries.first().values)})
                    : LedgerMessages::text(MessageId::StepRestoreEntries, {QString::number(entries.size())});
            // Both settings hold for this transaction alone and must come before the first
            // restore, whose recording they are meant for.
            m_pg.exec("SELECT set_config('ledgora.kind', 'restore', true), set_config('ledgora.label', $1, true)",
                      {PgParam::string(label)});
            for (const BinEntry &e : entries) {
                // Nothing when another computer restored or emptied it meanwhile.
                const PgResult r = m_pg.exec("SELECT tbl, entry FROM ledgora_restore($1)", {PgParam::bigint(e.id)});
                if (!r.isNull(0, 0))
                    restored[r.value(0, 0).toString()].append(r.value(0, 1).toLongLong());
            }
        });
    // Reached only after COMMIT succeeded, as inTransaction() throws otherwise; nothing is
    // announced that was rolled back.
    announceApplied(restored);
    return restored;
}

void PgHistory::appendRowChange(const QString &table, const QByteArray &key, const QByteArray &before,
                                const QByteArray &after)
{
    // An empty side travels as NULL rather than as empty text, so that the server can tell a
    // missing row from a row's JSON.
    auto text = [](const QByteArray &json) { return json.isEmpty() ? PgParam::null() : PgParam{PgType::Text, json}; };
    m_pg.exec("SELECT ledgora_record_row($1, $2, $3, $4)",
              {PgParam{PgType::Text, table.toUtf8()}, PgParam{PgType::Text, key}, text(before), text(after)});
}

// An empty list means the whole bin, not nothing: a caller whose selection may turn out empty must
// check that first.
void PgHistory::dropFromBin(const QList<qint64> &binIds)
{
    if (binIds.isEmpty())
        m_pg.exec("DELETE FROM ledgora_bin");
    else
        m_pg.exec("DELETE FROM ledgora_bin WHERE id = ANY ($1::bigint[])", {PgParam{PgType::Text, idArray(binIds)}});
}
