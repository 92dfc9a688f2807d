#pragma once

#include "dblineedit.h"

#include <QDate>

class CalendarPopup;

// A date field bound to a column, with a drop-down calendar. The field's
// kind (FieldKind::Date) reads what is typed; a day chosen in the calendar
// comes in as "YYYY-MM-DD", as if typed.
class DbDateEdit : public DbLineEdit {
    Q_OBJECT
public:
    DbDateEdit(DataSource *source, const QString &field, QWidget *parent = nullptr);

    // The drop-down calendar (created on first use).
    CalendarPopup *calendar();

protected:
    void showDropDown() override;

private:
    CalendarPopup *m_calendar = nullptr;
};
