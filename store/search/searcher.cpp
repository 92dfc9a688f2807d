#include "searcher.h"

#include <algorithm>
#include <cstring>

namespace {

bool amountMatches(const SearchSnapshot::Entry &entry, const SearchQuery &query)
{
    if (!query.amountLow && !query.amountHigh)
        return true;
    if (entry.amountState != SearchSnapshot::AmountState::Readable)
        return false;
    return (!query.amountLow || entry.units >= *query.amountLow)
           && (!query.amountHigh || entry.units <= *query.amountHigh);
}

bool dateMatches(const SearchSnapshot::Entry &entry, const SearchQuery &query)
{
    if (!query.dateLow && !query.dateHigh)
        return true;
    if (entry.day == 0)
        return false;
    return (!query.dateLow || entry.day >= *query.dateLow) && (!query.dateHigh || entry.day <= *query.dateHigh);
}

bool kindMatches(const SearchSnapshot::Entry &entry, const SearchQuery &query)
{
    return query.kind == SearchKind::Both || (query.kind == SearchKind::Income) == entry.income;
}

// The account's index in the snapshot, looked up once per search: -1 for
// any account, -2 for one the snapshot does not have (nothing is in it).
int wantedAccount(const SearchSnapshot &snapshot, const SearchQuery &query)
{
    if (!query.account)
        return -1;
    if (snapshot.accounts().empty())
        return -1; // not in use: every entry is the default account's
    const std::optional<std::uint16_t> index = snapshot.accountIndex(*query.account);
    return index ? int(*index) : -2;
}

// For each SearchSnapshot::categoryOf(), whether the query takes it; empty
// for any category.
std::vector<char> wantedCategories(const SearchSnapshot &snapshot, const SearchQuery &query)
{
    if (!snapshot.hasCategories() || (!query.category && !query.unfiled))
        return {};
    if (query.category && !snapshot.categoryIndex(*query.category))
        return std::vector<char>(snapshot.categories().size() + 1, 0);
    return snapshot.categoriesWithin(query.category);
}

bool categoryMatches(const SearchSnapshot &snapshot, const SearchSnapshot::Entry &entry,
                     const std::vector<char> &wanted)
{
    return wanted.empty() || wanted[snapshot.categoryOf(entry)];
}

bool accountMatches(const SearchSnapshot::Entry &entry, int wanted)
{
    return wanted == -1 || int(entry.account) == wanted;
}

bool contains(const char *text, std::size_t size, const QByteArray &needle)
{
    return size >= std::size_t(needle.size()) && memmem(text, size, needle.constData(), std::size_t(needle.size()));
}

bool textMatches(const SearchSnapshot &snapshot, const SearchSnapshot::Entry &entry, const QByteArray &needle)
{
    if (needle.isEmpty())
        return true;
    const char *text = snapshot.foldedText(entry.part).data() + entry.textStart;
    return contains(text, entry.itemSize, needle) || contains(text + entry.itemSize, entry.remarkSize, needle);
}

void count(const SearchSnapshot::Entry &entry, std::uint32_t index, SearchResult &result)
{
    result.found.push_back(index);
    (entry.income ? result.incomeCount : result.expenseCount) += 1;
    if (entry.amountState == SearchSnapshot::AmountState::Readable)
        (entry.income ? result.incomeUnits : result.expenseUnits) += entry.units;
    else if (entry.amountState == SearchSnapshot::AmountState::Unreadable)
        ++result.unreadableAmounts;
}

} // namespace

namespace Searcher {

bool matches(const SearchSnapshot &snapshot, const SearchSnapshot::Entry &entry, const SearchQuery &query)
{
    return kindMatches(entry, query) && accountMatches(entry, wantedAccount(snapshot, query))
           && categoryMatches(snapshot, entry, wantedCategories(snapshot, query)) && amountMatches(entry, query)
           && dateMatches(entry, query) && textMatches(snapshot, entry, query.foldedText);
}

SearchResult search(const SearchSnapshot &snapshot, const SearchQuery &query, const std::function<bool()> &stale,
                    const std::function<void(const SearchResult &)> &first, std::size_t firstCount)
{
    SearchResult result;
    const SearchSnapshot::Entries &entries = snapshot.entries();
    bool firstGiven = !first;
    auto found = [&](std::uint32_t index) {
        count(entries[index], index, result);
        if (!firstGiven && result.found.size() >= firstCount) {
            firstGiven = true;
            first(result);
        }
    };
    constexpr std::uint32_t StaleCheckEvery = 16384;
    const int account = wantedAccount(snapshot, query);
    const std::vector<char> categories = wantedCategories(snapshot, query);
    auto others = [&](const SearchSnapshot::Entry &entry) {
        return kindMatches(entry, query) && accountMatches(entry, account)
               && categoryMatches(snapshot, entry, categories) && amountMatches(entry, query)
               && dateMatches(entry, query);
    };

    if (query.foldedText.isEmpty()) {
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            if (i % StaleCheckEvery == 0 && stale && stale()) {
                result.complete = false;
                return result;
            }
            if (others(entries[i]))
                found(i);
        }
        return result;
    }

    // One pass of memmem() over each part's texts; each place found names
    // its entry (the entries lie in the block in their order), which is
    // then checked whole: the place must lie within its item or its
    // remark, not across the two or into the next entry.
    const QByteArray &needle = query.foldedText;
    const std::size_t size = std::size_t(needle.size());
    std::uint32_t checks = 0;
    for (int part = 0; part < snapshot.partCount(); ++part) {
        const std::string_view all = snapshot.foldedText(part);
        const auto partBegin = entries.begin() + snapshot.partFirst(part);
        const auto partEnd =
            part + 1 < snapshot.partCount() ? entries.begin() + snapshot.partFirst(part + 1) : entries.end();
        auto next = partBegin; // the first entry not yet decided
        std::size_t from = 0;
        while (from + size <= all.size()) {
            const void *place = memmem(all.data() + from, all.size() - from, needle.constData(), size);
            if (!place)
                break;
            const std::size_t at = std::size_t(static_cast<const char *>(place) - all.data());
            // The entry whose texts hold `at`: the last one starting at or before it.
            auto it = std::upper_bound(next, partEnd, at,
                                       [](std::size_t position, const SearchSnapshot::Entry &entry) {
                                           return position < entry.textStart;
                                       })
                      - 1;
            const SearchSnapshot::Entry &entry = *it;
            const std::size_t end = std::size_t(entry.textStart) + entry.itemSize + entry.remarkSize;
            if (textMatches(snapshot, entry, needle)) {
                if (others(entry))
                    found(std::uint32_t(it - entries.begin()));
                next = it + 1;
                from = std::max(end, at + 1);
            } else {
                // Across the item and the remark, or into the next entry:
                // look again from the next byte.
                from = at + 1;
            }
            if (++checks % 4096 == 0 && stale && stale()) {
                result.complete = false;
                return result;
            }
        }
        if (part % 16 == 0 && stale && stale()) {
            result.complete = false;
            return result;
        }
    }
    return result;
}

} // namespace Searcher
