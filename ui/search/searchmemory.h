#pragma once

#include "store/search/searchquery.h"

#include <QList>
#include <QString>

// The searches the program remembers, in its own settings
// (ProgramSettings, group [search]): the last ones run, newest first, and
// those the user saved under a name. They are the user's habits on this
// computer, like the window's place, and stay when another ledger is
// opened.
namespace SearchMemory {

// How many recent searches are kept.
inline constexpr int RecentCount = 10;

struct Saved {
    QString name;
    SearchForm form;
};

QList<SearchForm> recent();
// Puts a search first among the recent ones (once: an equal one is moved,
// not repeated). An empty search is not remembered.
void remember(const SearchForm &form);

QList<Saved> saved();
// Saves a search under a name, in place of one of the same name.
void save(const QString &name, const SearchForm &form);
void forget(const QString &name);

} // namespace SearchMemory
