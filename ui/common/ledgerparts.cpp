/*
 * Takes the open ledger down and brings it back up in dependency order: lists before the
 * connection on closing, then connection, schema and lists on opening. The statistics list is
 * closed here but is not among the lists opened directly.
 */
#include "ledgerparts.h"

#include "store/dataset/dataset.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"

#include <utility>
#include <vector>

namespace LedgerReopen {

void close(const LedgerParts &parts)
{
    for (Dataset *list : {parts.incomeList, parts.expenseList, parts.statisticsList})
        if (list)
            list->close();
    if (parts.connection)
        parts.connection->close();
}

void open(const LedgerParts &parts, Lists lists)
{
    parts.connection->open();
    // Runs before any list is read, so the lists meet tables that are already up to date.
    if (parts.schema)
        *parts.schema = LedgerSchema::bringUpToDate(*parts.connection, parts.schemaParts);
    if (lists == Lists::Shown)
        parts.connection->announceChange({QStringLiteral("gain"), QStringLiteral("expen")});
    const std::pair<Dataset *, Statement> all[] = {{parts.incomeList, Statement::AllIncome},
                                                   {parts.expenseList, Statement::AllExpense}};
    // The whole tables are read side by side; a list's own statement after them.
    std::vector<std::pair<Dataset *, Statement>> whole;
    // A list that has no statement of its own yet gets the whole table even with Lists::Shown.
    for (const auto &[list, statement] : all)
        if (list && (lists == Lists::Whole || list->sql().isEmpty()))
            whole.emplace_back(list, statement);
    Dataset::runTogether(whole);
    // A list that is already active by now is not opened a second time.
    for (const auto &[list, statement] : all)
        if (list && lists == Lists::Shown && !list->sql().isEmpty() && !list->isActive())
            list->open();
}

} // namespace LedgerReopen
