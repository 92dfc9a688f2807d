/*
 * Lends compiled statements out by their SQL text and takes them back for the next use. A
 * statement on loan is not in the list, so a second request for the same text gets a different
 * one.
 */
#include "statementcache.h"

#include <sqlite3.h>

StatementCache::~StatementCache() { clear(); }

int StatementCache::take(sqlite3 *db, const QByteArray &sql, sqlite3_stmt **st)
{
    // The handle is compared too, since a statement runs only on the connection that compiled it.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->sql == sql && sqlite3_db_handle(it->st) == db) {
            *st = it->st;
            m_entries.erase(it);
            return SQLITE_OK;
        }
    *st = nullptr;
    // Persistent: SQLite keeps such a statement out of its lookaside memory.
    const int rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    return rc;
}

void StatementCache::put(sqlite3_stmt *st)
{
    if (!st)
        return;
    sqlite3_reset(st);
    // Resetting keeps the bound values, so they are cleared separately.
    sqlite3_clear_bindings(st);
    m_entries.push_front({QByteArray(sqlite3_sql(st)), st});
    while (int(m_entries.size()) > m_capacity) {
        sqlite3_finalize(m_entries.back().st);
        m_entries.pop_back();
    }
}

void StatementCache::clear()
{
    for (const Entry &e : m_entries)
        sqlite3_finalize(e.st);
    m_entries.clear();
}

CachedStatement::CachedStatement(StatementCache &cache, sqlite3 *db, const QByteArray &sql) : m_cache(cache)
{
    rc = m_cache.take(db, sql, &st);
}

void CachedStatement::done()
{
    m_cache.put(st);
    // Nulled so that the destructor's own done() puts nothing back twice.
    st = nullptr;
}
