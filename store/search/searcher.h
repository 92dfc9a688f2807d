#pragma once

#include "searchquery.h"
#include "searchsnapshot.h"

#include <cstdint>
#include <functional>
#include <vector>

// The entries of a snapshot that a query finds, and their exact sums.
struct SearchResult {
    // The entries found, as indices into SearchSnapshot::entries(), in the
    // snapshot's order (income first, each kind by id).
    std::vector<std::uint32_t> found;
    int incomeCount = 0;
    int expenseCount = 0;
    __int128 incomeUnits = 0;
    __int128 expenseUnits = 0;
    // Entries found whose amount could not be read: in the count, not in the sums.
    int unreadableAmounts = 0;
    // False when the search was given up (stale) before the end.
    bool complete = true;

    __int128 differenceUnits() const { return incomeUnits - expenseUnits; }
};

namespace Searcher {

// Whether one entry meets every condition of the query.
bool matches(const SearchSnapshot &snapshot, const SearchSnapshot::Entry &entry, const SearchQuery &query);

// Finds the entries of the snapshot that meet the query. An account the
// snapshot does not have holds no entry (SearchQuery::checkAccount leaves
// it out first); a snapshot without accounts has every entry in the one
// default account, so any account condition holds; likewise a snapshot
// without categories takes any category condition. A category holds the
// entries of its own item texts and of every category under it. The text is
// looked for as it is, byte for byte after folding the Latin letters:
// no character has a meaning of its own (% _ \ ' [ .* are themselves).
// `stale`, when given, is asked now and then; when it says true the
// search ends at once with `complete` false. `first`, when given, is
// called once with the result so far as soon as `firstCount` entries are
// found (or not at all when fewer are found).
SearchResult search(const SearchSnapshot &snapshot, const SearchQuery &query, const std::function<bool()> &stale = {},
                    const std::function<void(const SearchResult &)> &first = {}, std::size_t firstCount = 200);

} // namespace Searcher
