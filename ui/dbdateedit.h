#pragma once

#include "dblineedit.h"

#include <QDate>

class CalendarPopup;

// A date field bound to a column, with a drop-down calendar. It writes the
// date as "YYYY-MM-DD" and takes typed dates in that form (also with one-
// digit month and day, or "/" or "." between the parts). Emptying it writes
// NULL; a text that is no date is refused with a message and not written.
class DbDateEdit : public DbLineEdit {
    Q_OBJECT
public:
    DbDateEdit(DataSource *source, const QString &field, QWidget *parent = nullptr);

    // The drop-down calendar (created on first use).
    CalendarPopup *calendar();

    // The date a text names; an invalid date for empty text. Throws
    // LedgerError (BadValue) with a message that quotes the text.
    static QDate dateFromText(const QString &text);

protected:
    QVariant valueFromText(const QString &text) const override;
    void showDropDown() override;

private:
    CalendarPopup *m_calendar = nullptr;
};
