-- The part "categories" of a ledger the program delivers new (appended to
-- store/sqlite/schema.sql by the build): the tables as categoriesPart()
-- makes them in an older ledger, the default tree of a new ledger (the
-- same as CategoriesPart::defaultTree(), which tst_categories compares), and
-- the part's version, so that a new ledger opens without an upgrade.
CREATE TABLE IF NOT EXISTS ledgora_schema (part TEXT PRIMARY KEY, version INTEGER NOT NULL);
CREATE TABLE category (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, parent INTEGER, name TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0);
CREATE TABLE item_category (kind TEXT NOT NULL, item TEXT NOT NULL, category INTEGER NOT NULL, PRIMARY KEY (kind, item));
CREATE TABLE import_rule (id INTEGER PRIMARY KEY, field TEXT NOT NULL, match TEXT NOT NULL, pattern TEXT NOT NULL, item TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0);
INSERT INTO category (id, kind, parent, name, position) VALUES
  (1, 'expense', NULL, '餐饮', 1),
  (2, 'expense', 1, '买菜', 1),
  (3, 'expense', 1, '外卖', 2),
  (4, 'expense', 1, '堂食', 3),
  (5, 'expense', NULL, '居住', 2),
  (6, 'expense', 5, '房租', 1),
  (7, 'expense', 5, '物业费', 2),
  (8, 'expense', 5, '水电燃气', 3),
  (9, 'expense', NULL, '交通', 3),
  (10, 'expense', 9, '公交地铁', 1),
  (11, 'expense', 9, '打车', 2),
  (12, 'expense', 9, '加油', 3),
  (13, 'expense', NULL, '购物', 4),
  (14, 'expense', 13, '日用品', 1),
  (15, 'expense', 13, '服饰', 2),
  (16, 'expense', NULL, '医疗', 5),
  (17, 'expense', NULL, '教育', 6),
  (18, 'expense', NULL, '娱乐', 7),
  (19, 'expense', NULL, '人情往来', 8),
  (20, 'income', NULL, '工资', 9),
  (21, 'income', NULL, '奖金', 10),
  (22, 'income', NULL, '投资收益', 11),
  (23, 'income', NULL, '其他收入', 12);
INSERT INTO ledgora_schema (part, version) VALUES ('categories', 2);
