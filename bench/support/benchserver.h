#pragma once

#include "store/postgres/ledgermove.h"
#include "store/values/ledgererror.h"
#include "tests/support/pgtestserver.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

// What the benchmarks that put a ledger beside a server share: a median of
// timed runs, and a local server of the benchmark's own with a ledger
// database set up by scripts/pg-setup-ledger and the file's entries copied in.

// The median, in milliseconds, of `runs` runs of `work`.
inline double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Starts `server`, sets up the ledger database `database` with the login
// role "mother", and copies the entries of the ledger file `file` there.
// Returns the connection text of that role, or why it failed.
struct BenchServerLedger {
    QString connectionInfo;
    QString failure;
};
inline BenchServerLedger serverWithLedger(PgTestServer &server, const QString &database, const QString &file)
{
    if (QString failed = server.start(); !failed.isEmpty())
        return {{}, failed};
    if (QString out = server.setupLedger(
            {QStringLiteral("--database"), database, QStringLiteral("--member"), QStringLiteral("mother")});
        !out.isEmpty())
        return {{}, out};
    const QString info = server.connectionInfo(QStringLiteral("mother"), database);
    try {
        LedgerMove::copyToServer(file, info);
    } catch (const LedgerError &e) {
        return {{}, e.message() + QLatin1Char(' ') + e.detail()};
    }
    return {info, {}};
}
