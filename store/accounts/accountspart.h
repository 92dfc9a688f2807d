#pragma once

#include "store/schema/schemapart.h"

// The accounts' part of the ledger ("accounts"), its tables beside gain and
// expen (version 1):
//
//   account (id, name, kind, opening_balance, opening_date, closed,
//            is_default)
//       The family's accounts. Exactly one is the default (is_default 1):
//       every entry without a row in entry_account belongs to it, so an
//       existing ledger's entries and a row another program adds have an
//       account without being touched. A new ledger has the default
//       account "默认账户" (kind 现金), which the family may rename.
//       opening_balance is an exact decimal text, opening_date "YYYY-MM-DD"
//       or NULL (from the beginning).
//   entry_account (entry_table, entry_id, account)
//       The account of an entry of gain or expen that is not the default.
//   entry_account_gone (entry_table, entry_id, account, amount, date, item,
//                       remark)
//       The account of a deleted entry, with the entry's values, until the
//       entry comes back (undo, the recycle bin) or another takes its key.
//   account_transfer (id, from_account, to_account, amount, date, remark,
//                     import_key)
//       Money moved between two of the family's accounts: never income or
//       expense. amount is positive, an exact decimal; import_key is the
//       statement transaction a transfer was imported from (else NULL).
//   payment_account (payment, account)
//       What a statement's payment column says ("交通银行信用卡(7449)",
//       "零钱通") and the account the family said it is.
//   reconciliation (id, account, date, balance, made)
//       The balance the bank showed for an account on a date, once the
//       ledger matched it.
//   reconciled_entry (entry_table, entry_id, reconciliation, account,
//                     amount, date)
//       The entries (gain, expen, account_transfer) that a reconciliation
//       covered, each with its account, amount and date as they were then,
//       so that a later change of one is found.
//
// Only plain SQL, no triggers: the sqlite3 shell reads and writes them. On
// the file the tables are made when the family first uses the accounts
// (SchemaPart::atFirstUse), so that opening a ledger never writes to it; on
// a server by scripts/pg-setup-ledger.
const SchemaPart &accountsPart();
