-- The part "planning" of a ledger the program delivers new (appended to
-- store/sqlite/schema.sql by the build): the tables as planningPart() makes
-- them in an older ledger (store/planning/planningpart.cpp), and the part's
-- version, so that a new ledger opens without an upgrade.
CREATE TABLE IF NOT EXISTS ledgora_schema (part TEXT PRIMARY KEY, version INTEGER NOT NULL);
CREATE TABLE recurring_template (
  id          INTEGER PRIMARY KEY,
  kind        TEXT NOT NULL DEFAULT 'expense',
  amount      TEXT,
  item        TEXT NOT NULL DEFAULT '',
  remark      TEXT,
  account_id  INTEGER,
  schedule    TEXT NOT NULL DEFAULT 'monthly',
  day         INTEGER NOT NULL DEFAULT 1,
  month       INTEGER NOT NULL DEFAULT 1,
  every       INTEGER NOT NULL DEFAULT 1,
  start_date  TEXT NOT NULL,
  end_date    TEXT,
  occurrences INTEGER NOT NULL DEFAULT 0,
  active      INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE recurring_period (
  template_id INTEGER NOT NULL,
  period      TEXT NOT NULL,
  due_date    TEXT NOT NULL,
  state       TEXT NOT NULL DEFAULT 'skipped',
  entry_table TEXT,
  entry_id    INTEGER,
  amount      TEXT,
  recorded_at TEXT,
  PRIMARY KEY (template_id, period)
);
CREATE TABLE budget (
  id          INTEGER PRIMARY KEY,
  target_kind TEXT NOT NULL DEFAULT 'item',
  item        TEXT,
  category_id INTEGER,
  span        TEXT NOT NULL DEFAULT 'month',
  amount      TEXT NOT NULL,
  rollover    INTEGER NOT NULL DEFAULT 0,
  start_month TEXT NOT NULL
);
CREATE INDEX gain_month_key ON gain (substr(进帐时间, 1, 7));
CREATE INDEX expen_month_key ON expen (substr(消费日期, 1, 7));
INSERT INTO ledgora_schema VALUES ('planning', 1);
