/*
 * Gathers seven PNG resources into one QIcon, from which Qt picks the fitting size.
 */
#include "programicon.h"

QIcon programIcon()
{
    QIcon icon;
    for (const char *name :
         {"ledgora-16", "ledgora-24", "ledgora-32", "ledgora-48", "ledgora", "ledgora-128", "ledgora-256"})
        icon.addFile(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name)));
    return icon;
}
