#include "gridcolumnkeys.h"

#include "dataset.h"
#include "money.h"

#include <QLocale>

#include <algorithm>
#include <deque>
#include <numeric>
#include <string_view>
#include <unordered_map>

QCollator gridCollator()
{
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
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
    if (source.units && source.null) {
        const std::vector<std::int64_t> &units = *source.units;
        const std::vector<std::uint8_t> &null = *source.null;
        std::unordered_map<std::int64_t, int> ids;
        ids.reserve(1024);
        for (int r : rows) {
            if (null[std::size_t(r)]) {
                keys.id[std::size_t(r)] = 0;
                ++keys.blankRows;
                continue;
            }
            const std::int64_t u = units[std::size_t(r)];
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

    // Text: hash the stored bytes; the pending row and non-text cells get
    // bytes of their own, kept alive until the ids are made.
    const int pending = source.dataset && source.dataset->isEditing() ? source.dataset->currentRow() : -1;
    std::deque<QByteArray> scratch;
    std::unordered_map<std::string_view, int> ids;
    ids.reserve(1024);
    for (int r : rows) {
        std::string_view bytes;
        bool blank = false;
        if (r == pending) {
            const QVariant v = source.dataset->value(r, field);
            if (!v.isValid() || v.isNull()) {
                blank = true;
            } else {
                scratch.push_back(v.toString().toUtf8());
                bytes = std::string_view(scratch.back().constData(), std::size_t(scratch.back().size()));
            }
        } else {
            const CellView c = source.dataset->cell(r, field);
            if (c.type == CellView::Null) {
                blank = true;
            } else if (c.type == CellView::Text || c.type == CellView::Blob) {
                bytes = c.bytes;
            } else {
                scratch.push_back(c.toVariant().toString().toUtf8());
                bytes = std::string_view(scratch.back().constData(), std::size_t(scratch.back().size()));
            }
        }
        if (blank || bytes.empty()) {
            keys.id[std::size_t(r)] = 0;
            ++keys.blankRows;
            continue;
        }
        auto [it, fresh] = ids.try_emplace(bytes, keys.count());
        if (fresh)
            keys.text.push_back(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        keys.id[std::size_t(r)] = it->second;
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
