#include "keysort.h"

#include <array>
#include <cstddef>

void sortByKey(std::vector<KeyedRow> &rows, bool descending)
{
    const std::size_t n = rows.size();
    if (n < 2)
        return;
    // The key as unsigned, in the order wanted: the sign bit flipped puts the
    // negative below the positive, and a descending order takes the
    // complement, so that ties still keep the order they came in.
    const auto ordered = [descending](std::int64_t key) {
        const std::uint64_t u = std::uint64_t(key) ^ (std::uint64_t(1) << 63);
        return descending ? ~u : u;
    };
    constexpr int Bytes = 8;
    std::vector<std::array<std::size_t, 256>> counts(Bytes);
    for (auto &c : counts)
        c.fill(0);
    for (const KeyedRow &r : rows) {
        const std::uint64_t u = ordered(r.key);
        for (int b = 0; b < Bytes; ++b)
            ++counts[std::size_t(b)][(u >> (8 * b)) & 0xff];
    }
    std::vector<KeyedRow> other(n);
    std::vector<KeyedRow> *from = &rows, *to = &other;
    for (int b = 0; b < Bytes; ++b) {
        std::array<std::size_t, 256> &count = counts[std::size_t(b)];
        // Every row has the same byte here: this pass would change nothing.
        if (count[(ordered((*from)[0].key) >> (8 * b)) & 0xff] == n)
            continue;
        std::size_t at = 0;
        for (std::size_t &c : count) {
            const std::size_t k = c;
            c = at;
            at += k;
        }
        for (const KeyedRow &r : *from)
            (*to)[count[(ordered(r.key) >> (8 * b)) & 0xff]++] = r;
        std::swap(from, to);
    }
    if (from != &rows)
        rows.swap(*from);
}
