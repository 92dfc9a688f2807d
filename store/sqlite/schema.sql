-- The empty ledger that is delivered as Ledgora.mdb.
--
-- Amounts are exact decimals with at most four places, kept as their decimal
-- text ("8500", "0.01", "-12.34"): a REAL cannot hold every such amount (for
-- example 999999999999.9999), and the program's sum() adds them exactly.
-- Dates are ISO text, YYYY-MM-DD. The id column identifies a row for changes
-- and deletions; it is carried along and never shown.
-- No index, trigger or view needs the program's own functions, so the
-- standard sqlite3 shell can read and write this file.
PRAGMA journal_mode = DELETE;

CREATE TABLE gain (
  id       INTEGER PRIMARY KEY,
  本次进帐 TEXT,
  进帐时间 TEXT,
  进帐人   TEXT,
  备注     TEXT
);

CREATE TABLE expen (
  id       INTEGER PRIMARY KEY,
  消费金额 TEXT,
  消费日期 TEXT,
  消费者   TEXT,
  备注     TEXT
);

-- The versions of the program's own tables beside gain and expen (see
-- store/schema), and those tables at the versions this program knows, so
-- that a new ledger needs no upgrade at its first start. Each part's
-- upgrade in the program makes the same tables in an older ledger.
CREATE TABLE ledgora_schema (part TEXT PRIMARY KEY, version INTEGER NOT NULL);

-- The part "planning" (store/planning/planningpart.cpp): recurring
-- entries, the periods entered or skipped, budgets.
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
