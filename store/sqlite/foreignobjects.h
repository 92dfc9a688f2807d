#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A trigger, rule or view on one of the ledger's tables that this program
// did not make: another tool's (the sqlite3 shell, psql). The program makes
// none in a ledger file (its history's triggers live on its own connection
// only) and on a server only those of store/postgres/schema.sql. A trigger
// or a rule runs inside the program's own writes and may change or delete
// entries it was never asked to touch; a view changes nothing, but says
// that another tool reads the tables through it.
struct ForeignObject {
    enum class Kind { Trigger, Rule, View };
    Kind kind = Kind::Trigger;
    QString name;
    QString table; // the ledger's table it is on, or that the view reads (empty: unknown)

    bool operator==(const ForeignObject &) const = default;
};

namespace ForeignObjects {

// The ledger's tables: the entries, what was imported, the history.
const QStringList &ledgerTables();

// Whether any of them runs when the program writes (a trigger or a rule).
bool changeRows(const std::vector<ForeignObject> &objects);

// The objects for a message, one to a line: "触发器 wipe（在表 gain 上）".
QString list(const std::vector<ForeignObject> &objects);

// What the user is told before writing into `ledger` (its name for
// messages): what these are and what they may do, in full sentences.
QString warning(const std::vector<ForeignObject> &objects, const QString &ledger);

} // namespace ForeignObjects
