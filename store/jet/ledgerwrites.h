#pragma once

// The statements that carry entries into a ledger and read them back, for
// the two tables in the order gain, expen; both name the four columns in
// the same order (amount, date, item, remark), so one binding serves both.
namespace LedgerWrites {

inline const char *const Inserts[2] = {
    "insert into gain(本次进帐, 进帐时间, 进帐人, 备注) values (?, ?, ?, ?)",
    "insert into expen(消费金额, 消费日期, 消费者, 备注) values (?, ?, ?, ?)",
};
// In the order the entries were written.
inline const char *const Reads[2] = {
    "select 本次进帐, 进帐时间, 进帐人, 备注 from gain order by id",
    "select 消费金额, 消费日期, 消费者, 备注 from expen order by id",
};

} // namespace LedgerWrites
