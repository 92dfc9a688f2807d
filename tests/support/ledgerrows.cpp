/*
 * Dumps both tables through a read-only connection, turning each row into one line of text, so
 * that two ledgers compare as plain string lists.
 */
#include "ledgerrows.h"

#include <QFile>

#include <sqlite3.h>

QStringList ledgerRows(const QString &path)
{
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it must be closed all
        // the same.
        sqlite3_close(db);
        return {QStringLiteral("(cannot open)")};
    }
    for (const char *sql : {"SELECT 'gain', * FROM gain ORDER BY id", "SELECT 'expen', * FROM expen ORDER BY id"}) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            out << QStringLiteral("(cannot read)");
            // Rows already taken from the first table stay in the list before this mark.
            break;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // SQLite converts numbers to text here; a null pointer means NULL, which thus
                // differs from an empty string.
                const auto *t = sqlite3_column_text(st, c);
                row << (t ? QString::fromUtf8(reinterpret_cast<const char *>(t)) : QStringLiteral("NULL"));
            }
            out << row.join(u'|');
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}
