#pragma once

#include <QString>
#include <QTextStream>

// `Ledgora --copy-to-server FILE "CONNINFO"` and
// `Ledgora --copy-from-server "CONNINFO" FILE`: LedgerMove without a
// window. What was carried goes to `out`, errors in Chinese to `err` (the
// server's own words on a line of their own). Returns 0 when every entry
// was carried and checked; 2 when the copy was refused before anything was
// written (the target holds entries or exists, or the file holds amounts
// or dates the server does not take, or the connection text cannot be
// read); 1 for any other failure, which also
// leaves the target as it was.
int runCopyToServerCommand(const QString &filePath, const QString &connectionInfo, QTextStream &out, QTextStream &err);
int runCopyFromServerCommand(const QString &connectionInfo, const QString &filePath, QTextStream &out,
                             QTextStream &err);
