#pragma once

#include <QString>

struct SearchResult;

// The line under a search's results: the count and the exact sums.
namespace SearchSummary {

// "共 12 条：收入 3 条 8500.3，消费 9 条 4362.75，差额 4137.55", and when
// amounts could not be read, how many the sums leave out.
QString text(const SearchResult &result);

} // namespace SearchSummary
