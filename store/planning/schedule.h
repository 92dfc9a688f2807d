#pragma once

#include <QDate>
#include <QList>
#include <QString>

// When a recurring entry comes due: every month on a day, every week on a
// weekday, every year on a date, or every N days; from a start, up to an end
// date or a number of times.
//
// Each period has a key that names it independently of the day it falls on:
// the month ("2027-01") for a monthly schedule, the year ("2027") for a
// yearly one, the Monday of its week ("2027-01-04") for a weekly one, and
// the date itself for every N days. The ledger records the periods entered
// or skipped by that key, so that a template whose day is moved afterwards
// (the rent now on the 5th instead of the 1st) does not bring back a month
// already entered.
struct Schedule {
    enum class Kind { Monthly, Weekly, Yearly, EveryDays };
    Kind kind = Kind::Monthly;
    // Monthly and Yearly: the day of the month, 1 to 31; a month shorter
    // than the day has it on its last day (31: the last day of every month;
    // 29 February in a year that is not a leap year: 28 February). Weekly:
    // the weekday, 1 (Monday) to 7 (Sunday).
    int day = 1;
    int month = 1; // Yearly: 1 to 12
    int every = 1; // EveryDays: N, at least 1
    QDate start;   // the first day a period may fall on
    QDate end;     // the last day a period may fall on; invalid: no end
    int count = 0; // at most this many periods from the start; 0: no limit

    friend bool operator==(const Schedule &, const Schedule &) = default;

    // Stored names of the kinds ("monthly", "weekly", "yearly", "days").
    static QString kindName(Kind kind);
    static Kind kindOf(const QString &name, bool *known = nullptr);
};

struct SchedulePeriod {
    QString key;   // see Schedule
    QDate due;     // the day it falls on
    int index = 0; // 0 for the first period from the start
    friend bool operator==(const SchedulePeriod &, const SchedulePeriod &) = default;
};

namespace Schedules {

// Why the schedule cannot be kept, in Chinese, or empty when it can: no
// start, a day or month out of range, an end before the start, a count
// below zero, N below 1, or a schedule that never comes due (its end comes
// before its first period, or 30 February).
QString problem(const Schedule &schedule);

// What the user should know of a schedule that is kept, in Chinese, or
// empty: a day that some months lack is the last day of those months.
QString note(const Schedule &schedule);

// The schedule in a few words: "每月 1 日", "每月最后一天", "每周三",
// "每年 3 月 15 日", "每 14 天".
QString describe(const Schedule &schedule);

// The day of the period of a monthly or yearly schedule in that month.
QDate dayIn(int year, int month, int day);

// The periods that fall on or after `from` and on or before `through`, in
// order, within the start, the end and the count. A schedule with a
// problem() has none.
QList<SchedulePeriod> periods(const Schedule &schedule, QDate from, QDate through);

} // namespace Schedules
