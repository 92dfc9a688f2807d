/*
 * Copies the empty ledger into a temporary folder and works on it through plain SQLite. Reads and
 * writes all go through rows(), which opens a connection, runs the statements and closes it again;
 * exec() drops the result and value() keeps its first cell. So no lock outlasts a call, and
 * neither does a temporary table or an open transaction. Failures to copy, open or run a statement
 * end the test process through qFatal.
 */
#include "ledgerfixture.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace {

sqlite3 *openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("cannot open fixture %s", qPrintable(path));
    // Waits up to five seconds for another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// SQLite counts parameters from 1, the list from 0. Types other than Int, LongLong and Double are
// bound as their toString() text, so a bool is stored as "true" or "false".
void bindAll(sqlite3_stmt *st, const QVariantList &bindings)
{
    for (int i = 0; i < bindings.size(); ++i) {
        const QVariant &v = bindings[i];
        if (!v.isValid() || v.isNull())
            sqlite3_bind_null(st, i + 1);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(st, i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(st, i + 1, v.toDouble());
        else {
            const QByteArray t = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which it needs because t is gone
            // before the statement is stepped.
            sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    }
}

QVariant columnValue(sqlite3_stmt *st, int c)
{
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return sqlite3_column_double(st, c);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                 sqlite3_column_bytes(st, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    default: return QVariant();
    }
}

} // namespace

LedgerFixture::LedgerFixture()
{
    const QString target = path();
    if (!m_dir.isValid() || !QFile::copy(QStringLiteral(LEDGORA_EMPTY_LEDGER), target))
        qFatal("cannot make a fixture ledger");
    // QFile::copy carries over the source's permissions, so a read-only original would give a
    // ledger that cannot be written.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

qint64 LedgerFixture::addIncome(const QVariant &amount, const QVariant &date, const QVariant &item,
                                const QVariant &remark)
{
    exec(QStringLiteral("insert into gain(本次进帐, 进帐时间, 进帐人, 备注) values (?, ?, ?, ?)"),
         {amount, date, item, remark});
    // This runs on a new connection, where last_insert_rowid() knows nothing of the insert; the
    // largest id is the new row's as long as ids grow.
    return value(QStringLiteral("select max(id) from gain")).toLongLong();
}

qint64 LedgerFixture::addExpense(const QVariant &amount, const QVariant &date, const QVariant &item,
                                 const QVariant &remark)
{
    exec(QStringLiteral("insert into expen(消费金额, 消费日期, 消费者, 备注) values (?, ?, ?, ?)"),
         {amount, date, item, remark});
    return value(QStringLiteral("select max(id) from expen")).toLongLong();
}

void LedgerFixture::exec(const QString &sql, const QVariantList &bindings) { rows(sql, bindings); }

QList<QVariantList> LedgerFixture::rows(const QString &sql, const QVariantList &bindings) const
{
    sqlite3 *db = openFile(path());
    QList<QVariantList> result;
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    // Each prepare compiles one statement and moves tail past it, so "a; b" takes two rounds and
    // the rows of both land in the same list.
    while (tail && *tail) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK)
            qFatal("fixture statement failed: %s: %s", text.constData(), sqlite3_errmsg(db));
        // Trailing blanks or a comment compile to no statement, without an error.
        if (!st)
            break;
        bindAll(st, bindings);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << columnValue(st, c);
            result << row;
        }
        if (rc != SQLITE_DONE)
            qFatal("fixture statement failed: %s: %s", text.constData(), sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

QVariant LedgerFixture::value(const QString &sql, const QVariantList &bindings) const
{
    const auto r = rows(sql, bindings);
    // No row and a NULL cell both come back as an invalid QVariant, so a caller cannot tell them
    // apart.
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

void LedgerFixture::dropOwnParts()
{
    // IF EXISTS lets this run on a ledger that lacks some of the parts, or twice on the same one.
    for (const char *table : {"category", "item_category", "import_rule", "recurring_template", "recurring_period",
                              "budget", "ledgora_schema"})
        exec(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table));
    for (const char *index : {"gain_month_key", "expen_month_key"})
        exec(QStringLiteral("DROP INDEX IF EXISTS ") + QLatin1String(index));
}
