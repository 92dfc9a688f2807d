/*
 * Builds the one line of counts and sums that the search window shows below its list and the
 * printout puts under its title.
 */
#include "searchsummary.h"

#include "store/search/searcher.h"
#include "store/values/money.h"

#include <QObject>

namespace SearchSummary {

QString text(const SearchResult &result)
{
    QString line = QObject::tr("共 %1 条：收入 %2 条 %3，消费 %4 条 %5，差额 %6")
                       .arg(result.incomeCount + result.expenseCount)
                       .arg(result.incomeCount)
                       .arg(Money::toText(result.incomeUnits))
                       .arg(result.expenseCount)
                       .arg(Money::toText(result.expenseUnits), Money::toText(result.differenceUnits()));
    // Those entries are in the counts but not in the sums, hence the note.
    if (result.unreadableAmounts > 0)
        line += QObject::tr("（%1 条的金额无法识别，未计入合计）").arg(result.unreadableAmounts);
    return line;
}

} // namespace SearchSummary
