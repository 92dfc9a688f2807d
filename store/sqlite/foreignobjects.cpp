/*
 * Turns a list of foreign objects into the text shown to the user. warning() is the full message:
 * it puts the lines from list() into an opening that names the ledger, then adds one closing text
 * chosen by changeRows(). All wording comes from LedgerMessages, and nothing here opens or queries
 * a database.
 */
#include "foreignobjects.h"
#include "store/messages/message.h"

#include <algorithm>

namespace ForeignObjects {

const QStringList &ledgerTables()
{
    static const QStringList tables = {
        QStringLiteral("gain"),
        QStringLiteral("expen"),
        QStringLiteral("imported_row"),
        QStringLiteral("imported_transaction"),
        QStringLiteral("ledgora_history"),
        QStringLiteral("ledgora_bin"),
        QStringLiteral("ledgora_setting"),
        QStringLiteral("ledgora_schema"),
    };
    return tables;
}

// Everything but a view counts as changing rows. An empty list gives false, so warning() would
// then close with the text for objects that only read.
bool changeRows(const std::vector<ForeignObject> &objects)
{
    return std::any_of(objects.begin(), objects.end(),
                       [](const ForeignObject &o) { return o.kind != ForeignObject::Kind::View; });
}

QString list(const std::vector<ForeignObject> &objects)
{
    QStringList lines;
    for (const ForeignObject &o : objects) {
        // View is the fall-through case here, so a kind added to the enum would be labelled a view
        // while changeRows() counted it as changing rows.
        const QString kind = LedgerMessages::text(o.kind == ForeignObject::Kind::Trigger ? MessageId::ForeignTrigger
                                                  : o.kind == ForeignObject::Kind::Rule  ? MessageId::ForeignRule
                                                                                         : MessageId::ForeignView);
        // Stays empty when the table is unknown; the line is still written, with an empty third
        // argument.
        QString where;
        if (!o.table.isEmpty())
            where = LedgerMessages::text(o.kind == ForeignObject::Kind::View ? MessageId::ForeignViewReads
                                                                             : MessageId::ForeignOnTable,
                                         {o.table});
        lines << LedgerMessages::text(MessageId::ForeignObjectLine, {kind, o.name, where});
    }
    return lines.join(QLatin1Char('\n'));
}

QString warning(const std::vector<ForeignObject> &objects, const QString &ledger)
{
    QString text = LedgerMessages::text(MessageId::ForeignObjectsFound, {ledger, list(objects)});
    text += LedgerMessages::text(changeRows(objects) ? MessageId::ForeignObjectsChangeRows
                                                     : MessageId::ForeignObjectsOnlyRead);
    return text;
}

} // namespace ForeignObjects
