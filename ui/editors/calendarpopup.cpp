/*
 * Puts a QCalendarWidget and two buttons in a pop-up and leads each way of picking to choose(),
 * which closes it and emits dateChosen(). The constructor wires this up once; popUp() sets the
 * date and the page at each opening. A change of the selected date also renews the calendar's
 * spoken description.
 */
#include "calendarpopup.h"
#include "calendardays.h"
#include "ui/common/popupplacement.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

CalendarPopup::CalendarPopup(QWidget *parent) : DropDownPopup(parent), m_calendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("calendar"));
    // Done before the calendar is shown, since Qt keeps the accessible interface it first makes
    // for a widget.
    CalendarDays::install();
    setAccessibleName(QStringLiteral("日历"));

    m_calendar->setObjectName(QStringLiteral("calendarWidget"));
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(true);
    // The day grid names only the day of the month; the calendar as a whole
    // says which date is chosen, in full.
    auto nameDate = [this] {
        const QDate d = m_calendar->selectedDate();
        m_calendar->setAccessibleName(QStringLiteral("日历"));
        m_calendar->setAccessibleDescription(
            QLocale(QLocale::Chinese, QLocale::China).toString(d, QStringLiteral("yyyy年M月d日 dddd")));
    };
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, nameDate);
    // The month arrows show only an arrow: a screen reader needs their words.
    // (Their object names are Qt's, the ones its style sheets go by.)
    for (auto [name, spoken] : {std::pair{"qt_calendar_prevmonth", "上个月"}, {"qt_calendar_nextmonth", "下个月"}})
        if (auto *arrow = m_calendar->findChild<QWidget *>(QLatin1String(name)))
            arrow->setAccessibleName(QString::fromUtf8(spoken));
    // selectionChanged reports later changes only, so the initial date is described here.
    nameDate();
    connect(m_calendar, &QCalendarWidget::clicked, this, &CalendarPopup::choose);
    connect(m_calendar, &QCalendarWidget::activated, this, &CalendarPopup::choose);

    auto *today = new QPushButton(QStringLiteral("今天"), this);
    today->setObjectName(QStringLiteral("todayButton"));
    // Lets Enter press the button while it has the focus; otherwise only Space would.
    today->setAutoDefault(true);
    // Today is read at the click, so it is right even when the pop-up was built the day before.
    connect(today, &QPushButton::clicked, this, [this] { choose(QDate::currentDate()); });
    auto *clear = new QPushButton(QStringLiteral("清除"), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setAutoDefault(true);
    connect(clear, &QPushButton::clicked, this, [this] { choose(QDate()); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(today);
    buttons->addWidget(clear);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);
}

void CalendarPopup::popUp(QWidget *anchor, const QDate &date)
{
    const QDate shown = date.isValid() ? date : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    // Selecting the date that is already selected does not turn the page, so a month browsed to at
    // the last opening would otherwise still be shown.
    m_calendar->setCurrentPage(shown.year(), shown.month());
    showBelow(this, anchor);
    m_calendar->setFocus(Qt::PopupFocusReason);
}

// An invalid date passes through as it is, meaning no date. The pop-up is hidden first, so
// receivers run with it closed.
void CalendarPopup::choose(const QDate &date)
{
    hide();
    emit dateChosen(date);
}
