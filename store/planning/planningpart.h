#pragma once

#include "store/schema/schemapart.h"

// The ledger's part "planning": the recurring entries' templates, the
// record of their periods, and the budgets, in tables beside gain and expen.
//
//   recurring_template  one row per template: what it enters (kind
//                       'income'/'expense', amount as a decimal text or NULL
//                       for "ask each time", item, remark, an account once
//                       the ledger has accounts) and its schedule
//                       (Schedule's fields; schedule 'monthly', 'weekly',
//                       'yearly' or 'days')
//   recurring_period    one row per period entered or skipped,
//                       PRIMARY KEY (template_id, period): the ledger itself
//                       refuses a second row for a period, whichever
//                       program or computer writes it. An entered period
//                       names its entry (entry_table, entry_id) and the day
//                       it was entered for (due_date); once that entry is
//                       gone (undone, deleted) the period is due again.
//   budget              a monthly or yearly amount for an item (target_kind
//                       'item', item) or a category (target_kind
//                       'category', category_id), for expense, with or
//                       without rolling over what is left; counted from
//                       start_month ("2027-01").
//
// The file also gets an index on the first seven characters of each date
// column, plain SQL, so that a month's spending per item is found without
// reading every entry. The server's tables are made by
// store/postgres/schema.sql.
const SchemaPart &planningPart();
