/*
 * Turns the texts typed into a search form into a query with comparable bounds, and describes the
 * form in words. SearchQuery::read() needs no ledger: it leaves out a condition it cannot parse
 * and records a message for it. checkAccount() and checkCategory() run after it and clear ids that
 * the snapshot does not have. Typed and stored dates both become dayKey() integers, so the two
 * paths must keep using that same key. The texts from QuickDates::range() are in a form that
 * typedDate() reads.
 */
#include "searchquery.h"

#include "searchsnapshot.h"
#include "store/values/money.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Reads up to `most` digits and moves `pos` past them; -1 means there was none, which keeps that
// apart from a real 0. On "03-01" with `most` 2 it returns 3 and leaves `pos` at the dash.
int digitsAt(std::string_view text, std::size_t &pos, std::size_t most)
{
    int value = 0;
    std::size_t start = pos;
    while (pos < text.size() && pos - start < most && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    return pos == start ? -1 : value;
}

QString amountError(const QString &text)
{
    return QStringLiteral("“%1”不是金额：请写数字，最多四位小数，例如 2000 或 12.5").arg(text.trimmed());
}

QString dateError(const QString &text)
{
    return QStringLiteral("“%1”不是日期：请写成 年-月-日，例如 2025-03-01").arg(text.trimmed());
}

} // namespace

// A search text of blanks counts as a condition, while blank amounts and dates do not; read()
// treats them the same way.
bool SearchForm::isEmpty() const
{
    return text.isEmpty() && amountFrom.trimmed().isEmpty() && amountTo.trimmed().isEmpty()
           && dateFrom.trimmed().isEmpty() && dateTo.trimmed().isEmpty() && kind == SearchKind::Both && !account
           && !category && !unfiled;
}

// Shows the amounts and dates as typed, not as parsed, so an unreadable one still appears. As in
// read(), a first amount alone stands for that exact amount, a single date leaves the other end
// open, and a category takes precedence over `unfiled`.
QString SearchForm::summary() const
{
    QStringList parts;
    if (!text.isEmpty())
        parts << QStringLiteral("“%1”").arg(text);
    const QString from = amountFrom.trimmed(), to = amountTo.trimmed();
    if (!from.isEmpty() && !to.isEmpty())
        parts << QStringLiteral("金额 %1 至 %2").arg(from, to);
    else if (!from.isEmpty())
        parts << QStringLiteral("金额 %1").arg(from);
    else if (!to.isEmpty())
        parts << QStringLiteral("金额至 %1").arg(to);
    const QString dateLow = dateFrom.trimmed(), dateHigh = dateTo.trimmed();
    if (!dateLow.isEmpty() || !dateHigh.isEmpty())
        parts << QStringLiteral("%1 至 %2")
                     .arg(dateLow.isEmpty() ? QStringLiteral("最早") : dateLow,
                          dateHigh.isEmpty() ? QStringLiteral("最晚") : dateHigh);
    if (kind == SearchKind::Income)
        parts << QStringLiteral("收入");
    else if (kind == SearchKind::Expense)
        parts << QStringLiteral("消费");
    if (account)
        parts << QStringLiteral("账户 %1").arg(accountName);
    if (category)
        parts << QStringLiteral("分类 %1").arg(categoryPath);
    else if (unfiled)
        parts << QStringLiteral("未分类");
    return parts.isEmpty() ? QStringLiteral("全部记录") : parts.join(QStringLiteral(" · "));
}

// Only the bytes A to Z change. The bytes of other characters in UTF-8 lie outside that range, so
// they stay whole and the length is unchanged: "CAFÉ" becomes "cafÉ".
QByteArray SearchQuery::foldLatin(QByteArray utf8)
{
    for (char &c : utf8)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return utf8;
}

// Takes a four-digit year and a month and day of one or two digits, optionally followed by a blank
// and anything after it: "2025-3-1 08:30" gives the key of 2025-03-01. The shortest such date,
// "2025-3-1", has 8 bytes.
std::optional<int> SearchQuery::storedDayKey(std::string_view stored)
{
    std::size_t pos = 0;
    if (stored.size() < 8)
        return std::nullopt;
    const int year = digitsAt(stored, pos, 4);
    if (pos != 4 || pos >= stored.size() || stored[pos++] != '-')
        return std::nullopt;
    const int month = digitsAt(stored, pos, 2);
    if (month < 1 || pos >= stored.size() || stored[pos++] != '-')
        return std::nullopt;
    const int day = digitsAt(stored, pos, 2);
    // After two digits the day must end: "2025-03-011" reads 1 as the day, then meets another "1"
    // and is refused.
    if (day < 1 || (pos < stored.size() && stored[pos] != ' '))
        return std::nullopt;
    if (!QDate::isValid(year, month, day))
        return std::nullopt;
    return dayKey(year, month, day);
}

std::optional<QDate> SearchQuery::typedDate(const QString &text)
{
    static const QRegularExpression parted(QStringLiteral("^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    // Without separators the month and day need two digits each, because a text like 2025111 could
    // be split in two ways.
    static const QRegularExpression joined(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString trimmed = text.trimmed();
    QRegularExpressionMatch match = parted.match(trimmed);
    if (!match.hasMatch())
        match = joined.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The patterns check only the shape; 2025-02-30 matches and is refused here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

SearchQuery SearchQuery::read(const SearchForm &form, Errors *errors)
{
    Errors found;
    SearchQuery query;
    query.kind = form.kind;
    query.account = form.account;
    query.category = form.category;
    // A category and `unfiled` exclude each other, and the category wins.
    query.unfiled = form.unfiled && !form.category;
    query.foldedText = foldLatin(form.text.toUtf8());

    // Amounts: the first alone is "equal to"; with a second, a range. A
    // bound that cannot be read is left out and the other one still holds.
    const bool toGiven = !form.amountTo.trimmed().isEmpty();
    std::optional<std::int64_t> from, to;
    if (!form.amountFrom.trimmed().isEmpty()) {
        from = Money::parse(form.amountFrom);
        if (!from)
            found.amountFrom = amountError(form.amountFrom);
    }
    if (toGiven) {
        to = Money::parse(form.amountTo);
        if (!to)
            found.amountTo = amountError(form.amountTo);
    }
    // A reversed range drops both bounds, so the search runs without an amount condition instead
    // of finding nothing.
    if (from && to && *to < *from) {
        found.amountTo = QStringLiteral("结束金额 %1 小于起始金额 %2").arg(Money::toText(*to), Money::toText(*from));
        from.reset();
        to.reset();
    }
    query.amountLow = from;
    // "100" alone gives 100 to 100; "100" with "200" gives 100 to 200; "200" as the second alone
    // gives anything up to 200. If the second is given but unreadable, the upper end stays open,
    // so the first does not turn into "equal to".
    query.amountHigh = toGiven ? to : from;

    std::optional<QDate> dateFrom, dateTo;
    if (!form.dateFrom.trimmed().isEmpty()) {
        dateFrom = typedDate(form.dateFrom);
        if (!dateFrom)
            found.dateFrom = dateError(form.dateFrom);
    }
    if (!form.dateTo.trimmed().isEmpty()) {
        dateTo = typedDate(form.dateTo);
        if (!dateTo)
            found.dateTo = dateError(form.dateTo);
    }
    if (dateFrom && dateTo && *dateTo < *dateFrom) {
        found.dateTo = QStringLiteral("结束日期 %1 早于开始日期 %2")
                           .arg(dateTo->toString(Qt::ISODate), dateFrom->toString(Qt::ISODate));
        dateFrom.reset();
        dateTo.reset();
    }
    // Unlike an amount, a start date alone is not an exact match: it finds that day and later
    // ones.
    if (dateFrom)
        query.dateLow = dayKey(dateFrom->year(), dateFrom->month(), dateFrom->day());
    if (dateTo)
        query.dateHigh = dayKey(dateTo->year(), dateTo->month(), dateTo->day());

    // Replaces the whole of `errors`, so checkAccount() and checkCategory() must come after this
    // call or their messages are lost.
    if (errors)
        *errors = found;
    return query;
}

// A snapshot without accounts drops the condition silently, since its entries all belong to the
// default account. An id that is gone is dropped with a message; left in place, it would make the
// search find nothing.
void SearchQuery::checkAccount(const SearchForm &form, const SearchSnapshot &snapshot, Errors *errors)
{
    if (!account)
        return;
    if (snapshot.accounts().empty()) {
        account.reset();
        return;
    }
    if (snapshot.accountIndex(*account))
        return;
    account.reset();
    if (errors)
        errors->account = QStringLiteral("账户“%1”已不在账本里，已按全部账户查找").arg(form.accountName);
}

void SearchQuery::checkCategory(const SearchForm &form, const SearchSnapshot &snapshot, Errors *errors)
{
    if (!snapshot.hasCategories()) {
        category.reset();
        unfiled = false;
        return;
    }
    // `unfiled` stays as it is here. read() has already cleared it when a category was given, so
    // dropping a vanished category widens the search to all categories, not to the unfiled
    // entries.
    if (!category || snapshot.categoryIndex(*category))
        return;
    category.reset();
    if (errors)
        errors->category = QStringLiteral("分类“%1”已不在账本里，已按全部分类查找").arg(form.categoryPath);
}

namespace QuickDates {

std::pair<QString, QString> range(Choice choice, const QDate &today)
{
    QDate first, last;
    switch (choice) {
    case Choice::ThisMonth:
        first = QDate(today.year(), today.month(), 1);
        // The day before the first of the next month, whatever the month's length: 2024-02-01 goes
        // to 2024-03-01 and back to 2024-02-29.
        last = first.addMonths(1).addDays(-1);
        break;
    case Choice::LastMonth:
        // Stepping back from the first of the month also crosses the year: 2025-01-15 gives
        // 2024-12-01 to 2024-12-31.
        first = QDate(today.year(), today.month(), 1).addMonths(-1);
        last = first.addMonths(1).addDays(-1);
        break;
    case Choice::ThisYear:
        first = QDate(today.year(), 1, 1);
        last = QDate(today.year(), 12, 31);
        break;
    case Choice::LastYear:
        first = QDate(today.year() - 1, 1, 1);
        last = QDate(today.year() - 1, 12, 31);
        break;
    // Two empty texts, which read() takes as no date condition.
    case Choice::All: return {};
    }
    return {first.toString(Qt::ISODate), last.toString(Qt::ISODate)};
}

} // namespace QuickDates
