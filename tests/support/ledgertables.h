#pragma once

#include "store/sqlite/statements.h"

#include <QString>

// The two tables, by the statement that lists them and the four columns the
// program uses, in the order amount, date, item, remark.
struct TableInfo {
    Statement all;
    const char *name;
    QString columns[4];
};

inline const TableInfo Tables[2] = {
    {Statement::AllIncome,
     "gain",
     {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"), QStringLiteral("进帐人"), QStringLiteral("备注")}},
    {Statement::AllExpense,
     "expen",
     {QStringLiteral("消费金额"), QStringLiteral("消费日期"), QStringLiteral("消费者"), QStringLiteral("备注")}},
};
