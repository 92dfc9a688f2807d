/*
 * One scan past leading apostrophes decides both adding and removing one, so unguarded() undoes
 * guarded(): "=1" is written as "'=1", and "'=1" as "''=1".
 */
#include "formulaguard.h"

namespace FormulaGuard {

bool needsGuard(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('\''))
        ++i;
    return i < text.size() && QStringLiteral("=+-@\t\r").contains(text.at(i));
}

QString guarded(const QString &text) { return needsGuard(text) ? QLatin1Char('\'') + text : text; }

QString unguarded(const QString &text)
{
    return text.startsWith(QLatin1Char('\'')) && needsGuard(QStringView(text).mid(1).toString()) ? text.mid(1) : text;
}

} // namespace FormulaGuard
