#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Making the ledger a benchmark times: the program's own schema
// (store/sqlite/schema.sql), then generated entries written in one transaction
// without syncs. Each benchmark keeps its own generator, so that its figures
// stay comparable with the ones it gave before.
namespace BenchLedger {

// One generated entry: the table (0 gain, 1 expen) and its four values; a
// remark left out is NULL.
struct Entry {
    int table = 0;
    QByteArray amount, date, item;
    std::optional<QByteArray> remark;
};

// Stops the benchmark with `message` on stderr, after the program's name.
[[noreturn]] void fail(const QString &message);

// Writes `entries` entries made by `entry(i)` into a new ledger at `path`
// (an old file there is removed first). Stops the benchmark on any failure.
void make(const QString &path, int entries, const std::function<Entry(int i)> &entry);

} // namespace BenchLedger
