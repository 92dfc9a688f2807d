#pragma once

#include "jetledger.h"

#include <QString>

#include <optional>

// Reading an old Jet ledger in a child process of its own. libmdb trusts the
// file's structure: one changed byte can make it read through a wild
// pointer or loop while its memory grows. The child is this program started
// again with a hidden option; it reads the file with readJetLedger() under
// limits on its memory and processor time and sends what it read back over
// a pipe. A child that crashes, runs out of its memory, or goes quiet is
// ended and reported as a damaged file; this process never touches the
// file's structure itself.
namespace JetReaderProcess {

struct Limits {
    // The memory the child may take for the reading, in bytes, beyond what
    // it holds when it starts; 0 chooses it from the file's size (256 MiB
    // and 64 bytes per byte of the file, far above what a sound file needs).
    qint64 memoryBytes = 0;
    // How long the child may send nothing while it reads before it is taken
    // as hung. A sound file sends progress every few milliseconds.
    int quietSeconds = 30;
};

// What readJetLedger() returns for `path`, read in a child process.
// `progress` is called at least every tenth of a second while the child
// reads; false from it ends the child (Cancelled). Throws LedgerError as
// readJetLedger() does, and NotALedger naming the file when the child
// crashes, runs out of its memory or is quiet for longer than allowed;
// Database when the child cannot be started.
JetLedger read(const QString &path, const JetProgress &progress = {}, const Limits &limits = {});

// The child's side, called first in the main() of every program that
// reads old ledgers (the child is this process's own executable): when argv is
// "PROGRAM --read-jet-child PATH MEMORY", reads PATH and writes what it
// read to standard output; returns the exit status. Nothing otherwise.
std::optional<int> serveIfAsked(int argc, char *argv[]);

} // namespace JetReaderProcess
