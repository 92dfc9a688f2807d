#pragma once

// What a screen reader hears of a calendar's day grid (any QCalendarWidget
// in the program). Qt's own table names a day cell by its number alone
// ("5"), which says nothing without the month around it; this one names it
// as a full date, "2024年3月5日 星期二", says "今天" and "已选中" in its
// description (and the selected day in its state), and names the weekday
// row by its long names ("星期一"). Its children keep the order and count of
// Qt's table for a QTableView (a slot for each hidden header, then the cells
// row by row), so that the focus events the view sends name the right day.
namespace CalendarDays {

// Makes the accessible day grid the one Qt uses; done once, idempotent.
void install();

} // namespace CalendarDays
