#pragma once

#include <QString>

class QSettings;

// Where the shared ledger is, as the program remembers it between runs: a
// libpq connection text (host, port, database, user, sslmode, or a service
// name), never with a password in it.
namespace PgLedgerSettings {

// The connection text without its password, in libpq's key=value form
// (values quoted as libpq reads them back). A URI is turned into that form.
// Throws LedgerError::Kind::BadValue, with libpq's text as details, for a
// text libpq cannot read.
QString withoutPassword(const QString &connectionInfo);

// Remembers the connection text, without its password (see above), under
// the key "sharedLedger/connection".
void save(QSettings &settings, const QString &connectionInfo);

// The remembered connection text; empty when none is.
QString load(const QSettings &settings);

} // namespace PgLedgerSettings
