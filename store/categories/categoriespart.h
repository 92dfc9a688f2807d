#pragma once

#include "store/schema/schemapart.h"

#include <QString>
#include <QStringList>

#include <vector>

// The ledger's part "categories": the category trees over the item texts,
// the filing of each item text under a category, and the rules that give
// imported rows their item.
//
// Tables (plain SQL, no foreign keys or checks, so the sqlite3 shell reads
// and writes them and a row it adds gets a sensible reading):
//   category (id, kind, parent, name, position)  kind 'income' or 'expense',
//       parent NULL for a top category, position the order among siblings.
//   item_category (kind, item, category)  an item text filed under a
//       category. An item text without a row, or whose category is gone, is
//       under 未分类, which is no row at all: an entry the shell adds with a
//       new item is simply unfiled.
//   import_rule (id, field, match, pattern, item, position)  field
//       'counterparty', 'goods' or 'category' (the statement's column it
//       looks at), match 'contains', 'equals' or 'begins', the item it gives,
//       position its order (the first rule that matches wins).
// A new ledger (no entries when the part is made) gets defaultTree(); an
// existing one only 未分类.
const SchemaPart &categoriesPart();

namespace CategoriesPart {

struct DefaultCategory {
    const char *kind; // "income", "expense"
    QString name;
    QStringList children;
};
// The tree a new ledger starts with, in Simplified Chinese, in order.
const std::vector<DefaultCategory> &defaultTree();

} // namespace CategoriesPart
