/*
 * Turns outcomes into fixed words and sends them line by line through standard output, where the
 * parent test reads them.
 */
#include "peerprocess.h"

#include <cstdio>

namespace PeerProcess {

const char *kindName(LedgerError::Kind kind)
{
    using Kind = LedgerError::Kind;
    // There is no default branch, so a compiler can warn when a new kind lacks a name. A value
    // outside the enumeration falls through to "?".
    switch (kind) {
    case Kind::FileNotFound: return "FileNotFound";
    case Kind::NotAFile: return "NotAFile";
    case Kind::AccessFile: return "AccessFile";
    case Kind::NotALedger: return "NotALedger";
    case Kind::MissingTable: return "MissingTable";
    case Kind::MissingColumn: return "MissingColumn";
    case Kind::ReadOnly: return "ReadOnly";
    case Kind::Busy: return "Busy";
    case Kind::Replaced: return "Replaced";
    case Kind::Conflict: return "Conflict";
    case Kind::DiskFull: return "DiskFull";
    case Kind::BadParameter: return "BadParameter";
    case Kind::BadValue: return "BadValue";
    case Kind::State: return "State";
    case Kind::Database: return "Database";
    case Kind::Unreachable: return "Unreachable";
    case Kind::Login: return "Login";
    case Kind::Denied: return "Denied";
    case Kind::Cancelled: return "Cancelled";
    }
    return "?";
}

const char *stateName(Dataset::State state)
{
    switch (state) {
    case Dataset::State::Inactive: return "Inactive";
    case Dataset::State::Browse: return "Browse";
    case Dataset::State::Insert: return "Insert";
    case Dataset::State::Edit: return "Edit";
    }
    return "?";
}

void say(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    // Written by length, so a zero byte inside the line does not cut it short.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // Output into a pipe is buffered in blocks; without the flush the line would wait in the peer
    // while the test waits for it.
    std::fflush(stdout);
}

} // namespace PeerProcess
