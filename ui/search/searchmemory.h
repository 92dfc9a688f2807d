#pragma once

#include "store/search/searchquery.h"

#include <QList>
#include <QString>

// The last searches run, newest first, in the program's own settings
// (ProgramSettings, group [search]): a habit of the person at this
// computer, like the window's place. (A search saved under a name is the
// ledger's: SavedSearches.)
namespace SearchMemory {

// How many recent searches are kept.
inline constexpr int RecentCount = 10;

QList<SearchForm> recent();
// Puts a search first among the recent ones (once: an equal one is moved,
// not repeated). An empty search is not remembered.
void remember(const SearchForm &form);

} // namespace SearchMemory
