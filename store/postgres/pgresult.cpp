/*
 * Wraps a libpq result and turns its text values into the types the ledger works with. Copies
 * share one pg_result, which PQclear frees with the last of them.
 */
#include "pgresult.h"

#include <libpq-fe.h>

PgResult::PgResult(pg_result *result) : m_result(result, PQclear) {}

int PgResult::rowCount() const { return m_result ? PQntuples(m_result.get()) : 0; }

int PgResult::columnCount() const { return m_result ? PQnfields(m_result.get()) : 0; }

QString PgResult::columnName(int column) const { return QString::fromUtf8(PQfname(m_result.get(), column)); }

unsigned PgResult::columnType(int column) const { return PQftype(m_result.get(), column); }

int PgResult::columnIndex(const QString &name) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (columnName(c) == name)
            return c;
    return -1;
}

// The view points into the result and is valid only while a PgResult still holds it.
std::string_view PgResult::raw(int row, int column) const
{
    return {PQgetvalue(m_result.get(), row, column), std::size_t(PQgetlength(m_result.get(), row, column))};
}

unsigned PgResult::columnTable(int column) const { return PQftable(m_result.get(), column); }

int PgResult::columnTableColumn(int column) const { return PQftablecol(m_result.get(), column); }

bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result.get(), row, column) != 0; }

// NULL is checked first because libpq gives empty text for it, which would otherwise read as 0 or
// "".
QVariant PgResult::value(int row, int column) const
{
    if (isNull(row, column))
        return {};
    const char *p = PQgetvalue(m_result.get(), row, column);
    const QByteArray text(p, PQgetlength(m_result.get(), row, column));
    switch (columnType(column)) {
    case PgType::Int2:
    case PgType::Int4:
    case PgType::Int8: return text.toLongLong();
    case PgType::Numeric: return canonicalDecimal(text);
    default: return QString::fromUtf8(text);
    }
}

qint64 PgResult::affectedRows() const { return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0; }

QString canonicalDecimal(const QByteArray &serverText)
{
    QByteArray t = serverText;
    const qsizetype dot = t.indexOf('.');
    // Without a point the zeros count, as in "100"; with an exponent they may belong to it. Both
    // stay untouched.
    if (dot < 0 || t.contains('e') || t.contains('E'))
        return QString::fromLatin1(t);
    qsizetype end = t.size();
    // Stops behind the point, so "8500.0000" is cut to "8500." and the next step drops the point.
    while (end > dot + 1 && t[end - 1] == '0')
        --end;
    if (end == dot + 1)
        --end;
    t.truncate(end);
    if (t == "-0")
        t = "0";
    return QString::fromLatin1(t);
}
