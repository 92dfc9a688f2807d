/*
 * Turns raw names into quoted SQL identifiers, singly or as a list: a"b becomes "a""b".
 */
#include "sqlnames.h"

namespace SqlNames {

QByteArray quoted(const QByteArray &name)
{
    QByteArray q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

QByteArray list(const std::vector<QByteArray> &names, const char *after)
{
    QByteArray list;
    // The list built so far decides the separator, so the first name gets none.
    for (const QByteArray &n : names)
        list += (list.isEmpty() ? "" : ", ") + quoted(n) + after;
    return list;
}

} // namespace SqlNames
