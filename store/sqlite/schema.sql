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
