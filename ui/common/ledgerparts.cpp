#include "ledgerparts.h"

#include "store/dataset/dataset.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"

#include <utility>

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
    if (parts.schema)
        *parts.schema = LedgerSchema::bringUpToDate(*parts.connection, parts.schemaParts);
    if (lists == Lists::Shown)
        parts.connection->announceChange({QStringLiteral("gain"), QStringLiteral("expen")});
    const std::pair<Dataset *, Statement> all[] = {{parts.incomeList, Statement::AllIncome},
                                                   {parts.expenseList, Statement::AllExpense}};
    for (const auto &[list, whole] : all) {
        if (!list)
            continue;
        if (lists == Lists::Whole || list->sql().isEmpty())
            list->run(whole);
        else
            list->open();
    }
}

} // namespace LedgerReopen
