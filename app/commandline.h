#pragma once

#include <QString>

#include <optional>

// The program's command-line commands, which run without a window and
// return the process's exit status: `Ledgora --convert OLD.mdb NEW.mdb`,
// and copying a ledger to or from a shared ledger on a server
// (--copy-to-server FILE CONNINFO, --copy-from-server CONNINFO FILE).
// Each command is one row of the table in commandline.cpp: its option, the
// number of arguments after it, and what it runs. Without a command the
// program starts its window as usual.
namespace CommandLine {

// Runs the command that argv names, in a QCoreApplication of its own, and
// returns its exit status; nothing when argv names no command. A command
// with the wrong number of arguments prints its usage and returns 64.
std::optional<int> run(int argc, char *argv[]);

// The commands and their exit statuses, for --help.
QString helpText();

} // namespace CommandLine
