/*
 * Sorts a cell by whether StoredValue can read it, and supplies the Chinese texts that explain or
 * filter the result.
 */
#include "unreadablecell.h"

#include "store/values/storedvalue.h"

namespace UnreadableCell {

What of(const CellView &cell, bool amountColumn, bool dateColumn)
{
    // Amount is tested first, so it wins if both flags are set.
    if (amountColumn && StoredValue::amount(cell).unreadable())
        return What::Amount;
    if (dateColumn && StoredValue::date(cell).unreadable())
        return What::Date;
    return What::None;
}

QString note(What what)
{
    switch (what) {
    case What::Amount:
        return QStringLiteral("无法识别的金额：不是一个数，或超出了可以记录的范围（最多 922337203685477.5807）。"
                              "它不计入任何合计。请改成正确的金额。");
    case What::Date:
        return QStringLiteral("无法识别的日期：不是“年-月-日”（如 2024-03-05）的形式。"
                              "这条记录不计入任何月或年的统计，也不会按月显示。请改成正确的日期。");
    case What::None: break;
    }
    return QString();
}

QString filterCaption(What what)
{
    // Anything but Amount gets the date caption, so callers should pass None nowhere.
    return what == What::Amount ? QStringLiteral("(无法识别的金额)") : QStringLiteral("(无法识别的日期)");
}

} // namespace UnreadableCell
