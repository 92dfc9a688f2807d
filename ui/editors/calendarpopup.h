#pragma once

#include "dropdown.h"

#include <QDate>

class QCalendarWidget;

// The calendar that drops down from a date field, with "今天" (today) and
// "清除" (clear) below it. Clicking a day, or Enter on it, chooses it;
// Escape or a click outside closes without choosing. A screen reader hears
// each day as its full date, the chosen one and today said so (calendardays.h),
// and the month arrows as "上个月" and "下个月".
class CalendarPopup : public DropDownPopup {
    Q_OBJECT
public:
    explicit CalendarPopup(QWidget *parent = nullptr);

    // Opens below `anchor`, inside the screen, showing `date` (today's
    // month when it is invalid).
    void popUp(QWidget *anchor, const QDate &date);

    QCalendarWidget *calendar() const { return m_calendar; }

signals:
    // A day was chosen; an invalid date means "清除": no date.
    void dateChosen(const QDate &date);

private:
    void choose(const QDate &date);

    QCalendarWidget *m_calendar;
};
