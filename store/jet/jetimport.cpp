#include "jetimport.h"

#include "ledgerconnection.h"
#include "ledgererror.h"
#include "ledgerhistory.h"
#include "money.h"
#include "storeinternal.h"

#include <QHash>

#include "ledgerwrites.h"

#include <sqlite3.h>

namespace JetImport {

namespace {

using Kind = LedgerError::Kind;

using LedgerWrites::Inserts;
using LedgerWrites::Reads;

// A key that is equal for equal entries: the amount as its exact units
// (so "1500" and "1500.00" match), the other values as texts, NULL apart.
QByteArray keyOf(const QVariant &amount, const QVariant &date, const QVariant &item, const QVariant &remark)
{
    QByteArray key;
    auto add = [&key](const QVariant &v) {
        if (!v.isValid()) {
            key += '\x01';
        } else {
            const QByteArray t = v.toString().toUtf8();
            key += '\x02' + QByteArray::number(t.size()) + ':' + t;
        }
    };
    if (amount.isValid()) {
        const auto units = Money::parseLenient(amount.toString().toStdString());
        add(units ? QVariant(Money::toText(*units)) : amount);
    } else {
        add(amount);
    }
    add(date);
    add(item);
    add(remark);
    return key;
}

QVariant columnValue(sqlite3_stmt *st, int c)
{
    if (sqlite3_column_type(st, c) == SQLITE_NULL)
        return QVariant();
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
}

void bindValue(sqlite3_stmt *st, int index, const QVariant &value)
{
    if (!value.isValid()) {
        sqlite3_bind_null(st, index);
        return;
    }
    const QByteArray utf8 = value.toString().toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

qint64 Duplicates::count() const
{
    qint64 n = 0;
    for (const auto &t : tables)
        n += std::count(t.begin(), t.end(), true);
    return n;
}

Duplicates findDuplicates(LedgerConnection *connection, const JetLedger &ledger, const JetProgress &progress)
{
    Duplicates result;
    sqlite3 *db = StoreInternal::handle(*connection);
    qint64 read = 0;
    for (int t = 0; t < 2; ++t) {
        QHash<QByteArray, int> present;
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(db, Reads[t], -1, &st, nullptr);
        if (rc != SQLITE_OK)
            throw connection->errorFor(rc, LedgerConnection::Access::Read);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++present[keyOf(columnValue(st, 0), columnValue(st, 1), columnValue(st, 2), columnValue(st, 3))];
            if (progress && ++read % 5000 == 0 && !progress(read, 0)) {
                sqlite3_finalize(st);
                throw LedgerError(Kind::Cancelled, QStringLiteral("已取消。"));
            }
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw connection->errorFor(rc, LedgerConnection::Access::Read);
        const auto &entries = ledger.tables[t].entries;
        result.tables[t].resize(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto it = present.find(keyOf(entries[i].amount, entries[i].date, entries[i].item, entries[i].remark));
            if (it != present.end() && it.value() > 0) {
                --it.value();
                result.tables[t][i] = true;
            }
        }
    }
    return result;
}

Added addEntries(LedgerConnection *connection, const JetLedger &ledger, const std::vector<bool> (&chosen)[2],
                 const JetProgress &progress)
{
    Added added;
    qint64 total = 0;
    for (int t = 0; t < 2; ++t)
        total += std::count(chosen[t].begin(), chosen[t].end(), true);
    sqlite3 *db = StoreInternal::handle(*connection);
    StoreInternal::execute(*connection, "BEGIN IMMEDIATE");
    sqlite3_stmt *st = nullptr;
    try {
        // The whole import is one step of the history, taken back as one.
        connection->history()->prepareWrite();
        connection->history()->labelStep(QStringLiteral("导入旧账本 %1 条记录").arg(total));
        qint64 done = 0;
        for (int t = 0; t < 2; ++t) {
            int rc = sqlite3_prepare_v2(db, Inserts[t], -1, &st, nullptr);
            if (rc != SQLITE_OK)
                throw connection->errorFor(rc, LedgerConnection::Access::Write);
            const auto &entries = ledger.tables[t].entries;
            for (std::size_t i = 0; i < entries.size() && i < chosen[t].size(); ++i) {
                if (!chosen[t][i])
                    continue;
                bindValue(st, 1, entries[i].amount);
                bindValue(st, 2, entries[i].date);
                bindValue(st, 3, entries[i].item);
                bindValue(st, 4, entries[i].remark);
                rc = sqlite3_step(st);
                if (rc != SQLITE_DONE)
                    throw connection->errorFor(rc, LedgerConnection::Access::Write);
                sqlite3_reset(st);
                ++added.tables[t];
                if (progress && ++done % 500 == 0 && !progress(done, total))
                    throw LedgerError(Kind::Cancelled, QStringLiteral("导入已取消，账本没有改动。"));
            }
            sqlite3_finalize(st);
            st = nullptr;
        }
        StoreInternal::execute(*connection, "COMMIT");
    } catch (...) {
        sqlite3_finalize(st);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    QStringList tables;
    if (added.tables[0])
        tables << QStringLiteral("gain");
    if (added.tables[1])
        tables << QStringLiteral("expen");
    connection->announceRewrite(tables);
    return added;
}

} // namespace JetImport
