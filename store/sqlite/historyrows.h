#pragma once

// What the history's code shares: the tables' columns and the stored values
// of a row, read, bound, compared and shown exactly as SQLite keeps them.
// Internal to the store.

#include "ledgerhistory.h"
#include "store/values/ledgererror.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>

struct sqlite3_context;
struct sqlite3_stmt;

namespace HistoryRows {

// Amount, date, item and remark of an entry, each with its storage class:
// invalid for NULL, qlonglong, double, QString or QByteArray.
using Values = std::array<QVariant, 4>;

// The four columns of a table, in the order amount, date, item, remark.
struct TableColumns {
    const char *table;
    const char *columns[4];
};
// gain or expen; nullptr for any other table.
const TableColumns *columnsOf(const QByteArray &table);
// The four column names, quoted and separated by commas.
QByteArray columnList(const TableColumns &t);
QByteArray quoted(const char *name);

extern const TableColumns Tables[2];

// The time of a change as the history writes it (UTC, milliseconds).
inline constexpr char Now[] = "strftime('%Y-%m-%d %H:%M:%f', 'now')";
QDateTime fromStored(const QString &text);

struct Prepared {
    sqlite3_stmt *st = nullptr;
    Prepared() = default;
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;
    ~Prepared();
};

QVariant columnValue(sqlite3_stmt *st, int column);
void bindValue(sqlite3_stmt *st, int index, const QVariant &v);
// Equal values of the same storage class.
bool sameValues(const Values &a, const Values &b);
// A text as a function's result; an empty one is NULL.
void textResult(sqlite3_context *c, const QString &s);
// "2024-03-05 买菜 23.5": date, item and amount of an entry, as stored.
QString entryText(const Values &v);
// What a step without a name is called, told by its changes: "添加 …",
// "修改 …", "删除 …" for its one change (added: it had no old row;
// deleted: no new one), "更改 N 条记录" for any other number.
QString describeChanges(qint64 count, bool added, bool deleted, const Values &oldValues, const Values &newValues);
// The refusal of an undo (or redo) of the step `stepId`, called
// `stepLabel`, because the entry `entry` was changed elsewhere or its place
// was taken.
// The refusal of an undo or a redo because a row of one of the program's
// own tables (a category, a rule, ...) that the step changed was changed
// elsewhere since.
HistoryConflict rowConflictError(bool undoing, qint64 stepId, const QString &stepLabel);
HistoryConflict conflictError(bool undoing, qint64 stepId, const QString &stepLabel, const Values &entry);

} // namespace HistoryRows
