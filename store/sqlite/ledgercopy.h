#pragma once

#include <QString>

#include <sys/types.h>

// The one rule for files that hold what a ledger holds: its backups, their
// summaries (which carry its totals), a damaged ledger kept aside, an old
// ledger kept after its conversion. None of them may be open to anyone the
// ledger itself is closed to, at any moment: each is created here with its
// mode given to open(O_CREAT), never created first and narrowed after, and
// the process's umask narrows it further. Every writer of such a file makes
// it through this namespace.
namespace LedgerCopy {

// The mode for a copy of the ledger at `ledgerPath`: read and write for
// the owner (the program must be able to write what it makes), and read
// for the group and for others exactly where the ledger grants them read.
// Nobody but the owner gets write: a copy is only ever read again. A
// ledger that cannot be looked at counts as private (0600).
mode_t fileMode(const QString &ledgerPath);

// The mode for the folder that holds the copies: everything for the owner;
// for the group and for others, entry and listing where the ledger grants
// them read, and write where it grants them write (so a family that shares
// the ledger through its group can back it up too). 0700 for a ledger that
// only its owner may read.
mode_t folderMode(const QString &ledgerPath);

// Makes the folder `path` (not its parents) with `mode`, or, when it is
// there already, takes away what `mode` does not grant (a folder made by an
// older program, or before the ledger was made private). Never widens a
// folder. 0, or the errno of the mkdir; a folder that is not ours to
// narrow is left as it is.
int makeFolder(const QString &path, mode_t mode);

// Creates the new file `path` for writing, with `mode`; fails when
// something (a link too) is at `path` already. The descriptor (close-on-
// exec), or -1 with errno set.
int create(const QString &path, mode_t mode);

// Copies the bytes of `from` into the new file `to`, created with `mode`,
// and syncs it. 0, or the errno; on a failure nothing is left at `to`.
int copyBytes(const QString &from, const QString &to, mode_t mode);

} // namespace LedgerCopy
