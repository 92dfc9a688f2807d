/*
 * Fills the icon list in the order of ImageList::Index, which icon() relies on.
 */
#include "imagelist.h"

ImageList::ImageList(QObject *parent) : QObject(parent)
{
    for (const char *name : {"income", "statistics", "expense", "tools", "cancel"})
        m_icons.append(QIcon(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name))));
}
