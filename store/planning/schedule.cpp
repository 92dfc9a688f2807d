/*
 * Works out the days a schedule falls on, by date arithmetic alone and without stored state.
 * periods() turns away a schedule problem() objects to, takes the first day from firstDue(), jumps
 * to the wanted range with stepsBefore() and then walks on by index. Each day is computed from the
 * first one and its index, not from the day before it, so a date shortened in February is back at
 * its full day in March. keyOf() gives each day the key under which the period is recorded. The
 * remaining functions translate kinds to stored words and schedules to text for the user.
 */
#include "schedule.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString text(const char *source) { return QCoreApplication::translate("Schedules", source); }

// The first period on or after the start, and the step from one to the
// next, for each kind; the key of a period from its day.
QDate firstDue(const Schedule &s)
{
    switch (s.kind) {
    case Schedule::Kind::Monthly: {
        // With a start of 2027-02-10, day 31 falls on 2027-02-28, while day 5 has already passed
        // and gives 2027-03-05.
        QDate due = Schedules::dayIn(s.start.year(), s.start.month(), s.day);
        if (due < s.start) {
            const QDate next = s.start.addMonths(1);
            due = Schedules::dayIn(next.year(), next.month(), s.day);
        }
        return due;
    }
    // Adding 7 keeps the remainder from going negative: from a Wednesday (3) to Monday (1) it is
    // (1 - 3 + 7) % 7 = 5 days.
    case Schedule::Kind::Weekly: return s.start.addDays((s.day - s.start.dayOfWeek() + 7) % 7);
    case Schedule::Kind::Yearly: {
        QDate due = Schedules::dayIn(s.start.year(), s.month, s.day);
        if (due < s.start)
            due = Schedules::dayIn(s.start.year() + 1, s.month, s.day);
        return due;
    }
    case Schedule::Kind::EveryDays: return s.start;
    }
    return {};
}

// The period `steps` after the one that falls on `first`.
QDate dueAfter(const Schedule &s, QDate first, qint64 steps)
{
    switch (s.kind) {
    case Schedule::Kind::Monthly: {
        // Only the month is stepped, and the day is fitted anew from s.day: day 31 gives 01-31,
        // 02-28, 03-31.
        const QDate month = QDate(first.year(), first.month(), 1).addMonths(int(steps));
        return Schedules::dayIn(month.year(), month.month(), s.day);
    }
    case Schedule::Kind::Weekly: return first.addDays(7 * steps);
    case Schedule::Kind::Yearly: return Schedules::dayIn(first.year() + int(steps), s.month, s.day);
    case Schedule::Kind::EveryDays: return first.addDays(qint64(s.every) * steps);
    }
    return {};
}

// How many periods come before the first one on or after `day` (at least 0).
qint64 stepsBefore(const Schedule &s, QDate first, QDate day)
{
    if (day <= first)
        return 0;
    // The estimate may be too low but not too high, as the loop below only counts up. Monthly from
    // 2027-01-05 to 2027-03-20 it is 2 - 1 = 1, and the loop moves on to 3, which is 2027-04-05.
    qint64 steps = 0;
    switch (s.kind) {
    case Schedule::Kind::Monthly: steps = (day.year() - first.year()) * 12 + (day.month() - first.month()) - 1; break;
    case Schedule::Kind::Weekly: steps = first.daysTo(day) / 7; break;
    case Schedule::Kind::Yearly: steps = day.year() - first.year() - 1; break;
    // The division needs `every` to be at least 1, which periods() has had checked by problem()
    // before it comes here.
    case Schedule::Kind::EveryDays: steps = first.daysTo(day) / s.every; break;
    }
    steps = std::max<qint64>(steps, 0);
    while (dueAfter(s, first, steps) < day)
        ++steps;
    return steps;
}

// "2027-01-05", "2027-01" or "2027": written by hand, as the due list makes
// one for every period of every template (QDate::toString() reads a format
// and a locale each time).
QString isoText(QDate date, int parts)
{
    // The text has no terminating zero; the length passed at the end decides how much of it is
    // used.
    char text[11];
    const int y = date.year(), m = date.month(), d = date.day();
    text[0] = char('0' + y / 1000 % 10);
    text[1] = char('0' + y / 100 % 10);
    text[2] = char('0' + y / 10 % 10);
    text[3] = char('0' + y % 10);
    text[4] = '-';
    text[5] = char('0' + m / 10);
    text[6] = char('0' + m % 10);
    text[7] = '-';
    text[8] = char('0' + d / 10);
    text[9] = char('0' + d % 10);
    return QString::fromLatin1(text, parts == 1 ? 4 : parts == 2 ? 7 : 10);
}

QString keyOf(const Schedule &s, QDate due)
{
    switch (s.kind) {
    case Schedule::Kind::Monthly: return isoText(due, 2);
    // A week is named by its Monday: Thursday 2027-01-07 gives "2027-01-04", and so does any other
    // weekday of that week.
    case Schedule::Kind::Weekly: return isoText(due.addDays(1 - due.dayOfWeek()), 3);
    case Schedule::Kind::Yearly: return isoText(due, 1);
    case Schedule::Kind::EveryDays: return isoText(due, 3);
    }
    return {};
}

// February counts 29 days so that a yearly 29 February is accepted; dayIn() moves it to the 28th
// in common years.
int longestMonth(int month) { return month == 2 ? 29 : QDate(2001, month, 1).daysInMonth(); }

} // namespace

// These words are stored with each template. Changing one would make the templates that carry the
// old word unknown, and so inactive.
QString Schedule::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Monthly: return QStringLiteral("monthly");
    case Kind::Weekly: return QStringLiteral("weekly");
    case Kind::Yearly: return QStringLiteral("yearly");
    case Kind::EveryDays: return QStringLiteral("days");
    }
    return {};
}

Schedule::Kind Schedule::kindOf(const QString &name, bool *known)
{
    for (Kind kind : {Kind::Monthly, Kind::Weekly, Kind::Yearly, Kind::EveryDays})
        if (kindName(kind) == name) {
            if (known)
                *known = true;
            return kind;
        }
    if (known)
        *known = false;
    // Monthly is only a stand-by value here; `known` is what tells it from a real "monthly".
    return Kind::Monthly;
}

QDate Schedules::dayIn(int year, int month, int day)
{
    const QDate first(year, month, 1);
    // A day past the month's end becomes its last day, so 31 in February 2027 gives the 28th. A
    // month that does not exist gives an invalid date.
    return first.isValid() ? QDate(year, month, std::min(day, first.daysInMonth())) : QDate();
}

QString Schedules::problem(const Schedule &s)
{
    if (!s.start.isValid())
        return text("请填写开始日期。");
    switch (s.kind) {
    case Schedule::Kind::Monthly:
        if (s.day < 1 || s.day > 31)
            return text("每月的日子应在 1 到 31 日之间。");
        break;
    case Schedule::Kind::Weekly:
        if (s.day < 1 || s.day > 7)
            return text("请选择星期几。");
        break;
    case Schedule::Kind::Yearly:
        if (s.month < 1 || s.month > 12)
            return text("月份应在 1 到 12 月之间。");
        if (s.day < 1 || s.day > longestMonth(s.month))
            return text("%1 月没有 %2 日，这个周期永远不会到期。").arg(s.month).arg(s.day);
        break;
    case Schedule::Kind::EveryDays:
        if (s.every < 1)
            return text("间隔天数至少为 1 天。");
        break;
    }
    if (s.end.isValid() && s.end < s.start)
        return text("结束日期（%1）早于开始日期（%2）。")
            .arg(s.end.toString(Qt::ISODate), s.start.toString(Qt::ISODate));
    if (s.count < 0)
        return text("次数不能是负数；不限次数请填 0。");
    // Comes last because firstDue() relies on the valid start and the ranges checked above.
    if (s.end.isValid() && firstDue(s) > s.end)
        return text("第一次到期是 %1，已在结束日期 %2 之后：这个周期永远不会到期。")
            .arg(firstDue(s).toString(Qt::ISODate), s.end.toString(Qt::ISODate));
    return {};
}

QString Schedules::note(const Schedule &s)
{
    if (s.kind == Schedule::Kind::Monthly && s.day > 28)
        return s.day == 31 ? text("不足 31 天的月份记在该月的最后一天。")
                           : text("不足 %1 天的月份（如 2 月）记在该月的最后一天。").arg(s.day);
    // Of the schedules problem() accepts, only 29 February gets through this test: 2001 is a
    // common year, and in the other months a day past the end is refused.
    if (s.kind == Schedule::Kind::Yearly && s.day > 28 && s.day > QDate(2001, s.month, 1).daysInMonth())
        return text("平年的 2 月没有 29 日，那一年记在 2 月 28 日。");
    return {};
}

QString Schedules::describe(const Schedule &s)
{
    static const char *const weekdays[] = {"一", "二", "三", "四", "五", "六", "日"};
    switch (s.kind) {
    case Schedule::Kind::Monthly: return s.day == 31 ? text("每月最后一天") : text("每月 %1 日").arg(s.day);
    case Schedule::Kind::Weekly:
        // The range is checked before the array is read; a weekday outside 1 to 7 leaves the place
        // empty.
        return text("每周%1").arg(s.day >= 1 && s.day <= 7 ? text(weekdays[s.day - 1]) : QString());
    case Schedule::Kind::Yearly: return text("每年 %1 月 %2 日").arg(s.month).arg(s.day);
    case Schedule::Kind::EveryDays: return s.every == 1 ? text("每天") : text("每 %1 天").arg(s.every);
    }
    return {};
}

QList<SchedulePeriod> Schedules::periods(const Schedule &s, QDate from, QDate through)
{
    QList<SchedulePeriod> result;
    // A valid `through` is required because a schedule with neither end nor count has nothing else
    // to stop the loop.
    if (!problem(s).isEmpty() || !through.isValid())
        return result;
    const QDate first = firstDue(s);
    if (s.end.isValid() && s.end < through)
        through = s.end;
    // The index counts from the schedule's first period, not from `from`, so that the count
    // includes earlier periods: three monthly periods from 2027-01-05, asked for from 2027-03-01,
    // start at index 2 and give just one.
    qint64 index = from.isValid() ? stepsBefore(s, first, from) : 0;
    for (;; ++index) {
        if (s.count > 0 && index >= s.count)
            break;
        const QDate due = dueAfter(s, first, index);
        if (!due.isValid() || due > through)
            break;
        result.append({keyOf(s, due), due, int(index)});
    }
    return result;
}
