#pragma once

#include <QByteArray>

#include <vector>

// Table and column names in SQL text. Both back ends, the ledger file and a
// PostgreSQL server, read a name in double quotes as standard SQL has it,
// a double quote inside doubled, so that no name can end the quoting.
namespace SqlNames {

QByteArray quoted(const QByteArray &name);
// The names quoted, separated by commas, each followed by `after`
// (" = ?" for an UPDATE's SET list).
QByteArray list(const std::vector<QByteArray> &names, const char *after = "");

} // namespace SqlNames
