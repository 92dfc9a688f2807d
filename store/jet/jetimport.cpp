/*
 * Compares the entries read from a Jet file with the rows of the open ledger and inserts those the
 * caller chose. findDuplicates counts the ledger's rows by key and flags the entries that find a
 * match; addEntries takes flags of the same shape, by table and entry index, and writes in chunks
 * inside one transaction. Table 0 is gain and table 1 expen in both, with the values in the order
 * amount, date, item, remark.
 */
#include "jetimport.h"

#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "store/values/rowstore.h"

#include <QHash>

#include "ledgerwrites.h"
#include "store/messages/message.h"

#include <optional>
#include <vector>

namespace JetImport {

namespace {

using Kind = LedgerError::Kind;

using LedgerWrites::Reads;

// A key that is equal for equal entries: the amount as its exact units
// (so "1500" and "1500.00" match), the other values as texts, NULL apart.
QByteArray keyOf(const QVariant &amount, const QVariant &date, const QVariant &item, const QVariant &remark)
{
    // Each value carries a tag and its length in UTF-8 bytes, so neighbours cannot run together:
    // item "ab" with remark "c" differs from "a" with "bc". NULL is the single byte 01, an empty
    // text is 02 followed by "0:".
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
        // An amount that does not parse is keyed by its own text and so matches only the same
        // text.
        add(units ? QVariant(Money::toText(*units)) : amount);
    } else {
        add(amount);
    }
    add(date);
    add(item);
    add(remark);
    return key;
}

// The four columns of each table, in the order of an entry's values.
const std::vector<QByteArray> Columns[2] = {{"本次进帐", "进帐时间", "进帐人", "备注"},
                                            {"消费金额", "消费日期", "消费者", "备注"}};
const char *const Tables[2] = {"gain", "expen"};

std::optional<QByteArray> textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? std::optional<QByteArray>(v.toString().toUtf8()) : std::nullopt;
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
    LedgerBackend &backend = StoreInternal::backend(*connection);
    for (int t = 0; t < 2; ++t) {
        // Counts how many ledger rows share each key; a new hash per table keeps a gain entry from
        // matching an expen row.
        QHash<QByteArray, int> present;
        RowStore rows;
        std::vector<LedgerBackend::Field> fields;
        backend.read(QString::fromUtf8(Reads[t]), {}, fields, rows);
        for (int r = 0, n = rows.rowCount(); r < n; ++r) {
            ++present[keyOf(rows.cell(r, 0).toVariant(), rows.cell(r, 1).toVariant(), rows.cell(r, 2).toVariant(),
                            rows.cell(r, 3).toVariant())];
            // Asked after every 5000 rows, counted afresh for each table; the total is given as 0.
            if (progress && (r + 1) % 5000 == 0 && !progress(r + 1, 0))
                throw LedgerError(Kind::Cancelled, Message{MessageId::JetImportCancelledEarly});
        }
        const auto &entries = ledger.tables[t].entries;
        result.tables[t].resize(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto it = present.find(keyOf(entries[i].amount, entries[i].date, entries[i].item, entries[i].remark));
            if (it != present.end() && it.value() > 0) {
                // A match uses up one ledger row: with one such row and two equal entries, the
                // first is marked and the second finds the count at 0.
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
    LedgerBackend &backend = StoreInternal::backend(*connection);
    LedgerBackend::Transaction transaction(backend);
    // The whole import is one step of the history, taken back as one (the
    // back end's begin() has made the history ready for it).
    connection->history()->labelStep(LedgerMessages::text(MessageId::JetImportStep, {QString::number(total)}));
    // In chunks, so that progress is told and a cancel is heard between them.
    constexpr std::size_t Chunk = 2000;
    qint64 done = 0;
    for (int t = 0; t < 2; ++t) {
        const auto &entries = ledger.tables[t].entries;
        // Runs on across the chunks, which are measured in chosen entries, not in entries passed
        // over: 4500 chosen make chunks of 2000, 2000 and 500.
        std::size_t i = 0;
        while (i < entries.size() && i < chosen[t].size()) {
            LedgerBackend::RowsInsert insert;
            insert.table = Tables[t];
            insert.columns = Columns[t];
            std::vector<std::size_t> of; // the entry of each row written
            for (; i < entries.size() && i < chosen[t].size() && of.size() < Chunk; ++i) {
                if (!chosen[t][i])
                    continue;
                const LedgerEntry &e = entries[i];
                // Must follow the order of Columns, as the values go in as one flat list, four to
                // a row.
                for (const QVariant *v : {&e.amount, &e.date, &e.item, &e.remark})
                    insert.values.push_back(textOf(*v));
                of.push_back(i);
            }
            // Happens when no entry from here on is chosen; i has then reached the end and the
            // outer loop stops.
            if (of.empty())
                continue;
            // While this is -1 the failure is tied to no row, and the error passes on unchanged.
            // Otherwise it indexes this chunk: with of = {0, 2, 5, 9} and failed = 3 the message
            // names entry 10.
            qsizetype failed = -1;
            try {
                backend.insertRows(insert, nullptr, &failed);
            } catch (const LedgerError &e) {
                if (failed < 0)
                    throw;
                throw LedgerError(
                    e.kind(),
                    Message{MessageId::JetImportEntryRefused,
                            {ledger.tables[t].nameInFile, QString::number(of[std::size_t(failed)] + 1), e.message()}},
                    e.detail());
            }
            added.tables[t] += qint64(of.size());
            done += qint64(of.size());
            // Also asked after the last chunk, so a cancel there still comes before the commit.
            if (progress && !progress(done, total))
                throw LedgerError(Kind::Cancelled, Message{MessageId::JetImportCancelled});
        }
    }
    transaction.commit();
    QStringList tables;
    if (added.tables[0])
        tables << QStringLiteral("gain");
    if (added.tables[1])
        tables << QStringLiteral("expen");
    connection->announceRewrite(tables);
    return added;
}

} // namespace JetImport
