/*
 * Keeps running sums of amounts, in total and per month, by adding or subtracting one entry at a
 * time. Both directions run through count(), so removing an entry needs the same stored amount and
 * date it was added with. month() and year() then read the slots without touching the rows.
 */
#include "monthsums.h"

#include "store/values/money.h"
#include "store/values/storedvalue.h"

#include <QString>

QVariant MonthSums::Sum::value() const
{
    // Amounts that cancel to zero still give a text; NULL is for no amounts at all.
    if (amounts == 0)
        return QVariant();
    return QString::fromStdString(Money::format(units));
}

void MonthSums::clear()
{
    m_total = Sum();
    m_unreadableDates = 0;
    m_months.clear();
    m_firstYear = 0;
}

void MonthSums::count(const CellView &amount, const CellView &date, int sign)
{
    const StoredValue::Amount a = StoredValue::amount(amount);
    const StoredValue::Date d = StoredValue::date(date);
    // Counted before the NULL test, so an entry without an amount still reports its unreadable
    // date.
    if (d.unreadable())
        m_unreadableDates += sign;
    if (a.null)
        return;
    auto into = [&](Sum &sum) {
        if (a.units) {
            sum.units += sign * __int128(*a.units);
            sum.amounts += sign;
        } else {
            sum.unreadable += sign;
        }
    };
    into(m_total);
    // year() and month() read a date or give NULL for both; a readable
    // date has a month of 1 to 12 and a year of four digits.
    if (d.month == 0)
        return;
    if (m_months.empty())
        m_firstYear = d.year;
    if (d.year < m_firstYear) {
        // With 2024 first, a 2022 date puts 24 empty months in front, and January 2024 moves from
        // slot 0 to 24.
        m_months.insert(m_months.begin(), std::size_t(m_firstYear - d.year) * 12, Sum());
        m_firstYear = d.year;
    }
    const std::size_t at = std::size_t(d.year - m_firstYear) * 12 + std::size_t(d.month - 1);
    if (at >= m_months.size())
        m_months.resize(at + 1);
    into(m_months[at]);
}

MonthSums::Sum MonthSums::month(std::int64_t year, std::int64_t month) const
{
    if (year < 0 || year > 9999 || month < 1 || month > 12)
        return Sum();
    if (year < m_firstYear)
        return Sum();
    const std::size_t at = std::size_t(year - m_firstYear) * 12 + std::size_t(month - 1);
    return at < m_months.size() ? m_months[at] : Sum();
}

MonthSums::Sum MonthSums::year(std::int64_t year) const
{
    Sum sum;
    for (int m = 1; m <= 12; ++m) {
        const Sum one = month(year, m);
        sum.units += one.units;
        sum.amounts += one.amounts;
        sum.unreadable += one.unreadable;
    }
    return sum;
}
