/*
 * Builds a SQLite ledger from the schema file and a caller's generator. One insert per table is
 * prepared, then for each index the generated entry picks its statement, is bound as text and
 * stepped, all inside a single transaction. A bad result code seen by check ends the process
 * through fail, so make returns only after the commit.
 */
#include "benchledger.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace BenchLedger {

void fail(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(message));
    std::exit(1);
}

namespace {

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

// SQLITE_TRANSIENT makes SQLite copy the text, so it need not outlive the call. NULL is bound
// explicitly because bindings survive sqlite3_reset, and a row without a remark would otherwise
// repeat the previous one's.
void bind(sqlite3_stmt *st, int index, const std::optional<QByteArray> &value)
{
    if (value)
        sqlite3_bind_text(st, index, value->constData(), int(value->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(st, index);
}

} // namespace

void make(const QString &path, int entries, const std::function<Entry(int i)> &entry)
{
    QFile schema(QStringLiteral(LEDGORA_SCHEMA_SQL));
    if (!schema.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(schema.fileName()));
    QFile::remove(path);
    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "create");
    check(sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, nullptr), db, "schema");
    check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *st[2] = {};
    check(sqlite3_prepare_v2(db, "INSERT INTO gain (本次进帐, 进帐时间, 进帐人, 备注) VALUES (?, ?, ?, ?)", -1, &st[0],
                             nullptr),
          db, "prepare");
    check(sqlite3_prepare_v2(db, "INSERT INTO expen (消费金额, 消费日期, 消费者, 备注) VALUES (?, ?, ?, ?)", -1, &st[1],
                             nullptr),
          db, "prepare");
    for (int i = 0; i < entries; ++i) {
        const Entry e = entry(i);
        sqlite3_stmt *s = st[e.table ? 1 : 0];
        bind(s, 1, e.amount);
        bind(s, 2, e.date);
        bind(s, 3, e.item);
        bind(s, 4, e.remark);
        check(sqlite3_step(s), db, "insert");
        // Without the reset, SQLite would reject the next bind on this statement.
        sqlite3_reset(s);
    }
    sqlite3_finalize(st[0]);
    sqlite3_finalize(st[1]);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

} // namespace BenchLedger
