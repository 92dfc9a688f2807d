#pragma once

#include <QString>

#include <functional>

// Moving a ledger between a local file and a shared ledger on a PostgreSQL
// server, in either direction, whole or not at all.
//
// Every entry of both tables is carried, in the order of its id, and the
// copy is checked before it counts: the number of entries and the exact sum
// of the amounts of each table must be the same on both sides, else nothing
// is kept and the error says what differed. The source is only read, in one
// read transaction, so a copy sees one moment of it.
//
// To the server: the target must hold no entries (the tables are locked
// for writing while the copy runs, so nobody adds one meanwhile). Everything
// is written in one transaction, in batches of bound array parameters; a
// failure, a cancel, a lost connection or a killed program leave the server's
// tables as they were. The server gives the entries new ids, in the same
// order (the family's roles may not set the id sequence; the ids are never
// shown). Amounts are carried as the program reads them (an amount stored
// as "1e3" or 1000.0 arrives as 1000; one with more than four decimals
// rounded as the sums round it). The server takes only readable amounts,
// dates "YYYY-MM-DD" (with a time of day "HH:MM:SS" or none) and texts of
// UTF-8 without NUL: an entry whose amount the program cannot read, whose
// date has another form, or whose item or remark holds a NUL or bytes that
// are not UTF-8, stops the copy before anything is written, with their
// number and first ids, so that nothing is turned into an empty or wrong
// value unseen. A date of blanks only is no date and arrives as NULL. An
// entry that the server refuses all the same (a check of its own) is named
// by its table and id, and nothing is written.
//
// To a local file: the target must not exist. The ledger is written into a
// temporary file beside it, read back and compared, synced to disk, and
// only then renamed to the target (never over a file that appeared in the
// meantime); a failure removes the temporary file, a kill leaves at most a
// hidden temporary file, never a half ledger under the target's name. The
// server's ids are kept. Entries whose amounts lie beyond what the program
// holds (a shared ledger made before its amounts were checked) stop the
// copy before anything is written, with their number and first ids.
namespace LedgerMove {

// What a copy carried, per table (0 gain, 1 expen).
struct Summary {
    qint64 count[2] = {0, 0};
    QString sum[2]; // the exact sum of the amounts, canonical text; "0" without any
};

// Progress: entries written so far and in all; return false to cancel.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Copies the ledger file at `filePath` into the empty shared ledger that
// `connectionInfo` names (a libpq connection text; a password in it is used
// for this connection only). Throws LedgerError: FileNotFound, NotALedger,
// MissingTable, MissingColumn for the file; BadValue for unreadable amounts,
// odd dates or texts (listed) and for an entry the server refuses (named);
// State when the shared ledger already holds
// entries; what PgConnection throws (Login, Unreachable, Denied...);
// Cancelled; NotALedger when the check after writing fails. The shared
// ledger then holds what it held before.
Summary copyToServer(const QString &filePath, const QString &connectionInfo, const Progress &progress = {});

// Copies the shared ledger that `connectionInfo` names into a new ledger
// file at `filePath`, which must not exist. Throws LedgerError: NotAFile
// when something stands at `filePath`; ReadOnly, DiskFull, Database for the
// file; BadValue for amounts beyond the program's range (listed); what
// PgConnection throws; Cancelled; NotALedger when the check of the written
// file fails. `filePath` then does not exist.
Summary copyFromServer(const QString &connectionInfo, const QString &filePath, const Progress &progress = {});

// "收入进帐 N 条，金额合计 S；消费记账 M 条，金额合计 T", for a report.
QString summaryText(const Summary &summary);

} // namespace LedgerMove
