#include "dbdateedit.h"

#include "calendarpopup.h"
#include "dropdown.h"
#include "store/values/fieldkind.h"

DbDateEdit::DbDateEdit(DataSource *source, const QString &field, QWidget *parent) : DbLineEdit(source, field, parent)
{
    addDropDownButton(QStringLiteral("打开日历"));
    // A date with a time of day is wider than the field: show it from its
    // start, the date, and all of it as a tip.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!isModified()) // shown, not typed
            setCursorPosition(0);
        setToolTip(text().size() > 10 ? text() : QString());
    });
}

CalendarPopup *DbDateEdit::calendar()
{
    if (!m_calendar) {
        m_calendar = new CalendarPopup(this);
        static_cast<DropDownButton *>(dropDownButton())->setPopup(m_calendar);
        connect(m_calendar, &CalendarPopup::dateChosen, this, [this](const QDate &date) {
            takeFromDropDown(date.isValid() ? date.toString(Qt::ISODate) : QString());
        });
    }
    return m_calendar;
}

void DbDateEdit::showDropDown()
{
    if (isReadOnly())
        return;
    // A half-typed date opens the calendar on today's month; a stored day
    // with a time of day opens on that day.
    const FieldInput input = FieldKinds::read(FieldKind::Date, text());
    const QDate shown =
        input.value.isValid() ? QDate::fromString(input.value.toString().left(10), Qt::ISODate) : QDate();
    calendar()->popUp(this, shown);
}
