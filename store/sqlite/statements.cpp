#include "statements.h"

namespace Statements {

QString text(Statement statement)
{
    switch (statement) {
    case Statement::AllIncome:
        return QStringLiteral("select * from gain");
    case Statement::AllExpense:
        return QStringLiteral("select * from expen");
    case Statement::IncomeOfMonth:
        return QStringLiteral("select * from gain where year(进帐时间)= :b AND month(进帐时间)=:c ");
    case Statement::ExpenseOfMonth:
        return QStringLiteral("select * from Expen where year(消费日期)= :b AND month(消费日期)=:c ");
    case Statement::IncomeTotal:
        return QStringLiteral("select sum(本次进帐) as l1 from gain");
    case Statement::ExpenseTotal:
        return QStringLiteral("select sum(消费金额) as l2 from expen");
    case Statement::IncomeTotalOfMonth:
        return QStringLiteral("select sum(本次进帐) as l1 from gain where year(进帐时间)= :a AND month(进帐时间)=:b ");
    case Statement::ExpenseTotalOfMonth:
        return QStringLiteral("select sum(消费金额) as l2 from expen where year(消费日期)= :c AND month(消费日期)=:d ");
    case Statement::IncomeTotalOfYear:
        return QStringLiteral("select sum(本次进帐) as l1 from gain where year(进帐时间)= :a  ");
    case Statement::ExpenseTotalOfYear:
        return QStringLiteral("select sum(消费金额) as l2 from expen where year(消费日期)= :c  ");
    }
    return {};
}

QString serverText(Statement statement)
{
    switch (statement) {
    case Statement::AllIncome:
        return QStringLiteral("select * from gain order by id");
    case Statement::AllExpense:
        return QStringLiteral("select * from expen order by id");
    case Statement::IncomeOfMonth:
        return QStringLiteral("select * from gain where year(进帐时间)= :b AND month(进帐时间)=:c order by id");
    case Statement::ExpenseOfMonth:
        return QStringLiteral("select * from Expen where year(消费日期)= :b AND month(消费日期)=:c order by id");
    default:
        return text(statement);
    }
}

std::optional<Statement> fromText(const QString &sql)
{
    for (int s = int(Statement::AllIncome); s <= int(Statement::ExpenseTotalOfYear); ++s)
        if (text(Statement(s)) == sql)
            return Statement(s);
    return std::nullopt;
}

const char *label(Statement statement)
{
    switch (statement) {
    case Statement::AllIncome: return "AllIncome";
    case Statement::AllExpense: return "AllExpense";
    case Statement::IncomeOfMonth: return "IncomeOfMonth";
    case Statement::ExpenseOfMonth: return "ExpenseOfMonth";
    case Statement::IncomeTotal: return "IncomeTotal";
    case Statement::ExpenseTotal: return "ExpenseTotal";
    case Statement::IncomeTotalOfMonth: return "IncomeTotalOfMonth";
    case Statement::ExpenseTotalOfMonth: return "ExpenseTotalOfMonth";
    case Statement::IncomeTotalOfYear: return "IncomeTotalOfYear";
    case Statement::ExpenseTotalOfYear: return "ExpenseTotalOfYear";
    }
    return "";
}

} // namespace Statements
