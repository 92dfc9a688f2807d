#pragma once

#include "store/dataset/dataset.h"
#include "store/values/ledgererror.h"

#include <QByteArray>

// What the tests that run a second copy of themselves as another program
// (a peer: a lock holder, a writer beside the window, a user without
// write access) share: the peer reports each outcome as one line on its
// standard output, naming error kinds and dataset states by these names.
namespace PeerProcess {

const char *kindName(LedgerError::Kind kind);
const char *stateName(Dataset::State state);

// Writes one line to standard output at once (the test reads it while the
// peer runs).
void say(const QByteArray &line);

} // namespace PeerProcess
