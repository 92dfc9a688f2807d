/*
 * Reads typed dates in a few forms and stores them in one, year-month-day with leading zeros. An
 * invalid QDate stands for an empty field throughout, while a text that is no date throws
 * LedgerError. The calendar's choice goes back through takeFromDropDown() as text.
 */
#include "dbdateedit.h"

#include "calendarpopup.h"
#include "ledgererror.h"
#include "messagetext.h"

#include <QRegularExpression>

DbDateEdit::DbDateEdit(DataSource *source, const QString &field, QWidget *parent)
    : DbLineEdit(source, field, parent)
{
    addDropDownButton();
}

QDate DbDateEdit::dateFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QDate();
    // The back reference demands the same separator twice: "2024/3/5" matches, "2024-3/5" does
    // not.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    // The empty group stands in for the separator, so month and day are groups 3 and 4 in both
    // patterns. "20240305" gives 2024, 03 and 05.
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})()(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch m = form.match(trimmed);
    if (!m.hasMatch())
        m = digits.match(trimmed);
    const QDate date = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                                    : QDate();
    // Also catches texts of the right form that name no real day, such as 2024-02-30.
    if (!date.isValid())
        throw LedgerError(LedgerError::Kind::BadValue,
                          QStringLiteral("“%1”不是有效的日期。请按“年-月-日”输入，例如 2024-03-05；"
                                         "没有日期时请清空。")
                              .arg(quotedText(trimmed)));
    return date;
}

QVariant DbDateEdit::valueFromText(const QString &text) const
{
    const QDate date = dateFromText(text);
    // "2024/3/5" is stored as "2024-03-05"; an empty text becomes a null value.
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

CalendarPopup *DbDateEdit::calendar()
{
    if (!m_calendar) {
        m_calendar = new CalendarPopup(this);
        connect(m_calendar, &CalendarPopup::dateChosen, this, [this](const QDate &date) {
            // An invalid date from the calendar is passed on as empty text, which valueFromText()
            // reads as no date.
            takeFromDropDown(date.isValid() ? date.toString(Qt::ISODate) : QString());
        });
    }
    return m_calendar;
}

void DbDateEdit::showDropDown()
{
    if (isReadOnly())
        return;
    // Stays invalid when the field is empty or its text is refused, so the popup opens either way
    // and no error is reported.
    QDate shown;
    try {
        shown = dateFromText(text());
    } catch (const LedgerError &) {
        // A half-typed date opens the calendar on today's month.
    }
    calendar()->popUp(this, shown);
}
