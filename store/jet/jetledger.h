#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// One entry as the ledger stores it: amount (exact decimal text), date
// ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"), item and remark; an invalid
// QVariant is NULL.
struct LedgerEntry {
    QVariant amount;
    QVariant date;
    QVariant item;
    QVariant remark;
    bool operator==(const LedgerEntry &) const = default;
};

// Something that had to change on the way from the old file, or an entry
// that could not be carried at all.
struct JetChange {
    int table = 0;  // 0 gain, 1 expen
    qint64 row = 0; // 1-based, in the old file's order
    QString column;
    QString from; // the stored value, as exactly as it can be written
    QString to;   // what the ledger gets ("" for NULL)
    QString reason;
    bool leftOut = false; // the entry is not carried
};

// What a Jet file holds for the ledger, read whole before anything is
// written, with the counts and exact sums that a copy must reproduce.
struct JetLedger {
    struct Table {
        QString name;                     // gain / expen
        QString nameInFile;               // empty when the file has no such table
        std::vector<LedgerEntry> entries; // in the old file's order
        __int128 sumUnits = 0;            // exact sum of the amounts carried, in 1/10000
        qint64 amounts = 0;               // entries with an amount
        bool found() const { return !nameInFile.isEmpty(); }
    };

    QString path;
    QString formatName;
    Table tables[2];
    std::vector<JetChange> changes;
    QStringList notes; // tables or columns left out or missing, code page used

    qint64 leftOut() const;
    qint64 entryCount() const { return qint64(tables[0].entries.size() + tables[1].entries.size()); }
};

// Progress while reading or writing: done and total entries; return false to cancel.
using JetProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads the income (gain) and expense (expen) tables of a Jet file by their
// names and the four columns by the store's names, in the stored order.
// A file with one of the two tables is read with the other empty (a note
// says so). Throws LedgerError naming the file: NotALedger for a file that
// is not Jet, damaged or encrypted, or that has neither table; MissingColumn
// when a table lacks its amount or date column; Cancelled.
// libmdb runs in the calling process and trusts the file's structure: a
// damaged file can crash or exhaust it. The program reads the files users
// give it through JetReaderProcess::read(), which calls this in a child.
JetLedger readJetLedger(const QString &path, const JetProgress &progress = {});

// The sum of an amount column as the statistics page shows it.
QString sumText(__int128 units);
