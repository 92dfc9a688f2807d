#pragma once

#include <QString>

// The delivered empty ledger: the file the build makes from schema.sql, kept
// inside the program so that a first start can put it in place. Nothing here
// runs a statement; the bytes are the delivered file's, unchanged.
namespace EmptyLedger {

// The delivered file's bytes.
QByteArray bytes();

// Writes the empty ledger to `path`, making its folder first. The file
// appears whole or not at all (written beside it, then renamed). Never
// replaces anything: throws LedgerError (NotAFile when something stands at
// `path`, ReadOnly when the folder or file cannot be made) with a message
// that names the path and the reason.
void create(const QString &path);

} // namespace EmptyLedger
