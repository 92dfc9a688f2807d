/*
 * Creates the tables and indexes of the part "planning" and hands them to the schema code as one
 * SchemaPart. That record carries upgrade() as a function pointer beside the number 1, the same
 * number upgrade() compares `from` with.
 */
#include "planningpart.h"

#include "store/sqlite/ledgerbackend.h"

#include <QtGlobal>

namespace {

void upgrade(LedgerBackend &backend, int from)
{
    // The CREATE TABLE statements below have no IF NOT EXISTS and would fail on a ledger that
    // already has the tables.
    if (from >= 1)
        return;
    backend.run(QStringLiteral("CREATE TABLE recurring_template ("
                               "id INTEGER PRIMARY KEY, "
                               "kind TEXT NOT NULL DEFAULT 'expense', "
                               "amount TEXT, "
                               "item TEXT NOT NULL DEFAULT '', "
                               "remark TEXT, "
                               "account_id INTEGER, "
                               "schedule TEXT NOT NULL DEFAULT 'monthly', "
                               "day INTEGER NOT NULL DEFAULT 1, "
                               "month INTEGER NOT NULL DEFAULT 1, "
                               "every INTEGER NOT NULL DEFAULT 1, "
                               "start_date TEXT NOT NULL, "
                               "end_date TEXT, "
                               "occurrences INTEGER NOT NULL DEFAULT 0, "
                               "active INTEGER NOT NULL DEFAULT 1)"));
    // entry_id may be NULL because confirm() inserts the period's row before the entry exists and
    // fills in the id afterwards.
    backend.run(QStringLiteral("CREATE TABLE recurring_period ("
                               "template_id INTEGER NOT NULL, "
                               "period TEXT NOT NULL, "
                               "due_date TEXT NOT NULL, "
                               "state TEXT NOT NULL DEFAULT 'skipped', "
                               "entry_table TEXT, "
                               "entry_id INTEGER, "
                               "amount TEXT, "
                               "recorded_at TEXT, "
                               "PRIMARY KEY (template_id, period))"));
    backend.run(QStringLiteral("CREATE TABLE budget ("
                               "id INTEGER PRIMARY KEY, "
                               "target_kind TEXT NOT NULL DEFAULT 'item', "
                               "item TEXT, "
                               "category_id INTEGER, "
                               "span TEXT NOT NULL DEFAULT 'month', "
                               "amount TEXT NOT NULL, "
                               "rollover INTEGER NOT NULL DEFAULT 0, "
                               "start_month TEXT NOT NULL)"));
    // SQLite uses an index on an expression only where a query repeats that expression, so the
    // substr() here and the ones in monthsums.cpp have to change together.
    backend.run(QStringLiteral("CREATE INDEX IF NOT EXISTS gain_month_key ON gain (substr(进帐时间, 1, 7))"));
    backend.run(QStringLiteral("CREATE INDEX IF NOT EXISTS expen_month_key ON expen (substr(消费日期, 1, 7))"));
}

} // namespace

const SchemaPart &planningPart()
{
    // Built at the first call and kept until the program ends, so the reference stays valid.
    // QT_TRANSLATE_NOOP only marks the title for translation; the record holds the source text.
    static const SchemaPart part{"planning", QT_TRANSLATE_NOOP("LedgerSchema", "定期记录和预算"), 1, upgrade};
    return part;
}
