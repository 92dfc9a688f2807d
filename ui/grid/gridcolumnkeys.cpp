#include "gridcolumnkeys.h"

#include "store/dataset/dataset.h"
#include "store/values/money.h"
#include "store/values/storedvalue.h"

#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

QCollator gridCollator()
{
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

ColumnKeys makeColumnKeys(const ColumnSource &source, const QCollator &collator)
{
    ColumnKeys keys;
    const int n = source.rows;
    std::vector<int> rows(static_cast<std::size_t>(n));
    std::iota(rows.begin(), rows.end(), 0);
    keys.id.assign(std::size_t(n), -1);
    keys.text.emplace_back(); // id 0: the blanks
    keys.units.push_back(0);
    const int field = source.field;
    if (field < 0) {
        for (int r : rows)
            keys.id[std::size_t(r)] = 0;
        keys.blankRows = int(rows.size());
        keys.rank.push_back(0);
        return keys;
    }
    if (source.units) {
        const AmountColumn &units = *source.units;
        std::unordered_map<std::int64_t, int> ids;
        ids.reserve(1024);
        for (int r : rows) {
            if (!units.has(r)) {
                keys.id[std::size_t(r)] = 0;
                ++keys.blankRows;
                continue;
            }
            const std::int64_t u = units.units(r);
            auto [it, fresh] = ids.try_emplace(u, keys.count());
            if (fresh) {
                keys.units.push_back(u);
                keys.text.push_back(Money::toText(u));
            }
            keys.id[std::size_t(r)] = it->second;
        }
        std::vector<int> byValue(std::size_t(keys.count()));
        std::iota(byValue.begin(), byValue.end(), 0);
        std::sort(byValue.begin() + 1, byValue.end(),
                  [&](int x, int y) { return keys.units[std::size_t(x)] < keys.units[std::size_t(y)]; });
        keys.rank.assign(byValue.size(), 0);
        for (std::size_t i = 0; i < byValue.size(); ++i)
            keys.rank[std::size_t(byValue[i])] = int(i);
        return keys;
    }

    // Text: hash the bytes as they are stored; the pending row and the
    // numbers get bytes of their own, kept alive until the ids are made.
    std::deque<QByteArray> scratch;
    QByteArray made;
    StoredValue::Holder holder;
    std::unordered_map<std::string_view, int> ids;
    ids.reserve(1024);
    // The list keeps a repeated short text once (RowStore) and hands out
    // the same bytes for each of its cells, and every other text's bytes
    // stay where they are until the ids are made: bytes at the same place
    // are the same text, found by their address before any hashing of them.
    struct Seen {
        const char *at = nullptr;
        std::size_t size = 0;
        int id = 0;
    };
    std::vector<Seen> seen(1024);
    for (int r : rows) {
        const CellView cell = source.dataset->valueView(r, field, holder);
        const std::string_view bytes = StoredValue::text(cell, made);
        // A number's text or a pending value's bytes move to the scratch;
        // a moved QByteArray keeps its bytes where they are.
        if (!made.isEmpty())
            scratch.push_back(std::exchange(made, QByteArray()));
        if (!holder.bytes.isEmpty())
            scratch.push_back(std::exchange(holder.bytes, QByteArray()));
        if (bytes.empty()) {
            keys.id[std::size_t(r)] = 0;
            ++keys.blankRows;
            continue;
        }
        Seen &s = seen[(reinterpret_cast<std::uintptr_t>(bytes.data()) >> 3) % seen.size()];
        if (s.at == bytes.data() && s.size == bytes.size()) {
            keys.id[std::size_t(r)] = s.id;
            continue;
        }
        auto [it, fresh] = ids.try_emplace(bytes, keys.count());
        if (fresh)
            keys.text.push_back(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        keys.id[std::size_t(r)] = it->second;
        s = {bytes.data(), bytes.size(), it->second};
    }
    // Rank the distinct texts in the collation order of the program's
    // language (pinyin for Chinese, digits by value); sort keys when there
    // are many.
    std::vector<int> byValue(std::size_t(keys.count()));
    std::iota(byValue.begin(), byValue.end(), 0);
    const bool date = source.date;
    if (date) {
        // ISO dates sort by their text.
        std::sort(byValue.begin() + 1, byValue.end(),
                  [&](int x, int y) { return keys.text[std::size_t(x)] < keys.text[std::size_t(y)]; });
    } else if (keys.count() > 256) {
        std::vector<QCollatorSortKey> sortKeys;
        sortKeys.reserve(std::size_t(keys.count()));
        for (const QString &t : keys.text)
            sortKeys.push_back(collator.sortKey(t));
        std::sort(byValue.begin() + 1, byValue.end(), [&](int x, int y) {
            const int c = sortKeys[std::size_t(x)].compare(sortKeys[std::size_t(y)]);
            return c != 0 ? c < 0 : keys.text[std::size_t(x)] < keys.text[std::size_t(y)];
        });
    } else {
        std::sort(byValue.begin() + 1, byValue.end(), [&](int x, int y) {
            const int c = collator.compare(keys.text[std::size_t(x)], keys.text[std::size_t(y)]);
            return c != 0 ? c < 0 : keys.text[std::size_t(x)] < keys.text[std::size_t(y)];
        });
    }
    keys.rank.assign(byValue.size(), 0);
    for (std::size_t i = 0; i < byValue.size(); ++i)
        keys.rank[std::size_t(byValue[i])] = int(i);
    return keys;
}
