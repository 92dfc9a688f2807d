/*
 * Keeps the SQL of the ledger's statements in one table indexed by the enum's value, and answers
 * look-ups by value or by text from it. The server's texts are derived from that table once, at
 * first use, so an edit there reaches both back ends. A value outside the enum gives an empty text
 * or label instead of a read past the table.
 */
#include "statements.h"

#include <array>

namespace Statements {

namespace {

// Taken from the last enumerator: one added after ExpenseTotalOfYear must take its place here.
constexpr int Count = int(Statement::ExpenseTotalOfYear) + 1;

// The one catalogue: each statement's label, its text, and whether it is a
// list (which a server is asked to give in the order of its key).
struct Entry {
    const char *label;
    QString text;
    bool list;
};

const std::array<Entry, Count> &catalogue()
{
    // The entries must stand in the enum's order, since its value is the index: IncomeTotal is 4,
    // the fifth entry.
    static const std::array<Entry, Count> entries = {{
        {"AllIncome", QStringLiteral("select * from gain"), true},
        {"AllExpense", QStringLiteral("select * from expen"), true},
        {"IncomeOfMonth", QStringLiteral("select * from gain where year(进帐时间)= :b AND month(进帐时间)=:c "), true},
        {"ExpenseOfMonth", QStringLiteral("select * from Expen where year(消费日期)= :b AND month(消费日期)=:c "),
         true},
        {"IncomeTotal", QStringLiteral("select sum(本次进帐) as l1 from gain"), false},
        {"ExpenseTotal", QStringLiteral("select sum(消费金额) as l2 from expen"), false},
        {"IncomeTotalOfMonth",
         QStringLiteral("select sum(本次进帐) as l1 from gain where year(进帐时间)= :a AND month(进帐时间)=:b "),
         false},
        {"ExpenseTotalOfMonth",
         QStringLiteral("select sum(消费金额) as l2 from expen where year(消费日期)= :c AND month(消费日期)=:d "),
         false},
        {"IncomeTotalOfYear", QStringLiteral("select sum(本次进帐) as l1 from gain where year(进帐时间)= :a  "), false},
        {"ExpenseTotalOfYear", QStringLiteral("select sum(消费金额) as l2 from expen where year(消费日期)= :c  "),
         false},
    }};
    return entries;
}

bool known(Statement statement) { return int(statement) >= 0 && int(statement) < Count; }

} // namespace

QString text(Statement statement) { return known(statement) ? catalogue()[std::size_t(statement)].text : QString(); }

QString serverText(Statement statement)
{
    // Made once from the catalogue: the pg back end asks at every reading.
    static const std::array<QString, Count> texts = [] {
        std::array<QString, Count> t;
        for (int s = 0; s < Count; ++s) {
            const Entry &e = catalogue()[std::size_t(s)];
            // IncomeOfMonth already ends in a blank and gets the ordering directly; AllIncome gets
            // a blank first.
            t[std::size_t(s)] =
                e.list ? e.text + (e.text.endsWith(u' ') ? "" : " ") + QStringLiteral("order by id") : e.text;
        }
        return t;
    }();
    return known(statement) ? texts[std::size_t(statement)] : QString();
}

std::optional<Statement> fromText(const QString &sql)
{
    // The whole text must match, case and blanks included: "select * from gain " with a blank at
    // its end finds nothing.
    for (int s = 0; s < Count; ++s)
        if (catalogue()[std::size_t(s)].text == sql)
            return Statement(s);
    return std::nullopt;
}

const char *label(Statement statement) { return known(statement) ? catalogue()[std::size_t(statement)].label : ""; }

} // namespace Statements
