/*
 * Builds and runs single-row statements and hands the history the row as it was before and after
 * each one. insert() and remove() put their SQL together and pass through write(), which reads the
 * row on both sides of the change; insertWithNewId() records on its own, because the key to look
 * the row up by exists only once the database has given it.
 */
#include "ownrows.h"

#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"

OwnRows::OwnRows(LedgerConnection &connection)
    : m_backend(StoreInternal::backend(connection)), m_history(*connection.history())
{
}

void OwnRows::write(const QString &table, const QStringList &columns, const QVariantMap &key, const QString &sql,
                    const std::vector<QVariant> &values)
{
    // Has to be read before the statement runs, which may overwrite or delete these values.
    const std::optional<QVariantMap> before = m_history.ownRow(table, columns, key);
    m_backend.run(sql, values);
    const std::optional<QVariantMap> after = m_history.ownRow(table, columns, key);
    // A statement that left the row as it was adds nothing to the history.
    if (before != after)
        m_history.recordRowChange(table, key, before, after);
}

void OwnRows::insert(const QString &table, const QStringList &columns, const QVariantMap &key, const QVariantMap &row)
{
    QStringList names, marks;
    std::vector<QVariant> values;
    // One pass over the map fills names, marks and values, so the nth mark stands for the nth
    // column: a row of amount and item gives (amount, item) VALUES (?, ?).
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values.push_back(it.value());
    }
    write(table, columns, key,
          QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
          values);
}

qint64 OwnRows::insertWithNewId(const QString &table, const QStringList &columns, const QVariantMap &row)
{
    QStringList names, marks;
    std::vector<QVariant> values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values.push_back(it.value());
    }
    // RETURNING hands back the id in the single row and column of the result, so no second query
    // has to find it.
    const qint64 id = m_backend
                          .run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING id")
                                   .arg(table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                               values)
                          .front()
                          .front()
                          .toLongLong();
    const QVariantMap key{{QStringLiteral("id"), id}};
    m_history.recordRowChange(table, key, std::nullopt, m_history.ownRow(table, columns, key));
    return id;
}

void OwnRows::remove(const QString &table, const QStringList &columns, const QVariantMap &key)
{
    QStringList where;
    std::vector<QVariant> values;
    for (auto it = key.cbegin(); it != key.cend(); ++it) {
        where << it.key() + QStringLiteral(" = ?");
        values.push_back(it.value());
    }
    write(table, columns, key, QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where.join(QLatin1String(" AND "))),
          values);
}
