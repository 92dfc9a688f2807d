#pragma once

// Prepared statements of a connection kept from one use to the next, found
// by their text. A post prepares the same INSERT or UPDATE again and again,
// and compiling it (with the history's triggers compiled into it) costs more
// than running it. Internal to the store: reached through StoreInternal.

#include <QByteArray>

#include <list>

struct sqlite3;
struct sqlite3_stmt;

class StatementCache {
public:
    explicit StatementCache(int capacity = 32) : m_capacity(capacity) {}
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // A statement for `sql` on `db`, taken out of the cache (or prepared
    // now); give it back with put() once it is done, or finalize it. Returns
    // SQLite's result code; *st is null unless it is SQLITE_OK.
    int take(sqlite3 *db, const QByteArray &sql, sqlite3_stmt **st);
    // Resets the statement, clears its bindings and keeps it, dropping the
    // least recently used one beyond the capacity.
    void put(sqlite3_stmt *st);
    // Finalizes every statement kept; called before the connection closes,
    // which a statement left open would keep from closing the file.
    void clear();

private:
    struct Entry {
        QByteArray sql;
        sqlite3_stmt *st;
    };
    int m_capacity;
    std::list<Entry> m_entries; // most recently used first
};

// A statement from the cache for one use: given back when it goes out of
// scope, or at once by done().
class CachedStatement {
public:
    CachedStatement(StatementCache &cache, sqlite3 *db, const QByteArray &sql);
    ~CachedStatement() { done(); }
    CachedStatement(const CachedStatement &) = delete;
    CachedStatement &operator=(const CachedStatement &) = delete;
    int rc = 0;                 // of preparing it
    sqlite3_stmt *st = nullptr; // null unless rc is SQLITE_OK
    void done();

private:
    StatementCache &m_cache;
};
