/*
 * Creates the tables for the category trees, the filings and the import rules, and plants a
 * starting tree in a ledger without entries. The builder inside the SchemaPart receives the
 * version the ledger is at: below 1 it creates the tables, from 1 on it returns at once. Seeding
 * comes last and needs both no entry in gain or expen and no row in category. Each top category of
 * defaultTree() is written before its children, because they store its id.
 */
#include "categoriespart.h"

#include "store/sqlite/ledgerbackend.h"

#include <QtGlobal>

namespace CategoriesPart {

// Top names must differ within a kind, as the builder finds a top category's id again by kind and
// name.
const std::vector<DefaultCategory> &defaultTree()
{
    // Written out once more in store/postgres/schema.sql for the server.
    static const std::vector<DefaultCategory> tree{
        {"expense", QStringLiteral("餐饮"), {QStringLiteral("买菜"), QStringLiteral("外卖"), QStringLiteral("堂食")}},
        {"expense",
         QStringLiteral("居住"),
         {QStringLiteral("房租"), QStringLiteral("物业费"), QStringLiteral("水电燃气")}},
        {"expense",
         QStringLiteral("交通"),
         {QStringLiteral("公交地铁"), QStringLiteral("打车"), QStringLiteral("加油")}},
        {"expense", QStringLiteral("购物"), {QStringLiteral("日用品"), QStringLiteral("服饰")}},
        {"expense", QStringLiteral("医疗"), {}},
        {"expense", QStringLiteral("教育"), {}},
        {"expense", QStringLiteral("娱乐"), {}},
        {"expense", QStringLiteral("人情往来"), {}},
        {"income", QStringLiteral("工资"), {}},
        {"income", QStringLiteral("奖金"), {}},
        {"income", QStringLiteral("投资收益"), {}},
        {"income", QStringLiteral("其他收入"), {}},
    };
    return tree;
}

} // namespace CategoriesPart

const SchemaPart &categoriesPart()
{
    static const SchemaPart part{
        "categories", QT_TRANSLATE_NOOP("LedgerSchema", "分类"), 2, [](LedgerBackend &backend, int from) {
            // Version 2 has the database give the ids of new categories and
            // rules (the server's identity columns): the file's INTEGER
            // PRIMARY KEY always could, so a file at version 1 has nothing
            // to change.
            if (from >= 1)
                return;
            // IF NOT EXISTS keeps a table that is already there with its rows, which is why
            // category is checked for rows before the seeding.
            backend.run(
                QStringLiteral("CREATE TABLE IF NOT EXISTS category (id INTEGER PRIMARY KEY, kind TEXT NOT "
                               "NULL, parent INTEGER, name TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0)"));
            // The key allows one filing per item text within a kind; the same text may be filed
            // under income and under expense separately.
            backend.run(QStringLiteral("CREATE TABLE IF NOT EXISTS item_category (kind TEXT NOT NULL, item TEXT NOT "
                                       "NULL, category INTEGER NOT NULL, PRIMARY KEY (kind, item))"));
            backend.run(QStringLiteral("CREATE TABLE IF NOT EXISTS import_rule (id INTEGER PRIMARY KEY, field TEXT NOT "
                                       "NULL, match TEXT NOT NULL, pattern TEXT NOT NULL, item TEXT NOT NULL, "
                                       "position INTEGER NOT NULL DEFAULT 0)"));
            // A ledger that has entries keeps its items as they are, all unfiled.
            if (!backend.run(QStringLiteral("SELECT 1 FROM gain UNION ALL SELECT 1 FROM expen LIMIT 1")).empty())
                return;
            if (!backend.run(QStringLiteral("SELECT 1 FROM category LIMIT 1")).empty())
                return;
            // One counter runs over both kinds: expense takes 1 to 8, income goes on with 9 to 12.
            // Only the order among siblings counts, so the gap does not matter.
            qlonglong position = 0;
            for (const CategoriesPart::DefaultCategory &c : CategoriesPart::defaultTree()) {
                const QString kind = QString::fromLatin1(c.kind);
                backend.run(
                    QStringLiteral("INSERT INTO category (kind, parent, name, position) VALUES (?, NULL, ?, ?)"),
                    {kind, c.name, ++position});
                // The table was empty before the seeding, so this finds exactly the row just
                // inserted.
                const qlonglong parent =
                    backend
                        .run(QStringLiteral("SELECT id FROM category WHERE kind = ? AND parent IS NULL AND name = ?"),
                             {kind, c.name})
                        .front()
                        .front()
                        .toLongLong();
                // Starts again under each parent: 买菜, 外卖 and 堂食 get 1, 2 and 3, then 房租 gets 1.
                qlonglong childPosition = 0;
                for (const QString &child : c.children)
                    backend.run(
                        QStringLiteral("INSERT INTO category (kind, parent, name, position) VALUES (?, ?, ?, ?)"),
                        {kind, parent, child, ++childPosition});
            }
        }};
    return part;
}
