#pragma once

#include <QString>

// An exact amount as the accounts' windows show it: "1,234.5" style is not
// used, the program shows amounts as the ledger keeps them ("8399.65",
// "-100.15"), with two decimals at least so that columns line up.
namespace AmountText {
QString of(__int128 units);
} // namespace AmountText
