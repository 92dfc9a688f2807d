#pragma once

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

class SearchSnapshot;

// What a search of the ledger looks for, as the user gives it and as the
// searcher reads it. Every condition is optional; those given combine (all
// must hold). A condition whose text cannot be read is left out and its
// field says why (SearchQuery::read), so that the others still apply.
enum class SearchKind { Both, Income, Expense };

// The texts of the search window's fields, as typed. Also what a remembered
// or saved search keeps.
struct SearchForm {
    QString text;       // found anywhere in the item or the remark
    QString amountFrom; // alone: the amount equal to it; with amountTo: between them
    QString amountTo;
    QString dateFrom; // "YYYY-MM-DD" (also "YYYY-M-D", "/" or "."), inclusive
    QString dateTo;
    SearchKind kind = SearchKind::Both;
    // One of the family's accounts, by its id; nothing: every account. The
    // name is the account's as it was chosen, for summary() and for saying
    // that it is gone.
    std::optional<std::int64_t> account;
    QString accountName;
    // A category by its id (with every category under it), or 未分类
    // (`unfiled`, the item texts filed nowhere); neither: every category.
    // The path is the category's as it was chosen ("餐饮 › 外卖").
    std::optional<std::int64_t> category;
    QString categoryPath;
    bool unfiled = false;

    bool operator==(const SearchForm &) const = default;
    bool isEmpty() const;
    // A short line that says what it looks for ("物业 · 2025-01-01 至 2025-12-31 · 消费").
    QString summary() const;
};

// The conditions as the searcher applies them.
struct SearchQuery {
    // The text in UTF-8, its Latin letters in lower case (the match ignores
    // their case and nothing else); empty: any text.
    QByteArray foldedText;
    std::optional<std::int64_t> amountLow, amountHigh; // units of Money, inclusive
    std::optional<int> dateLow, dateHigh;              // dayKey() of the first and last day
    SearchKind kind = SearchKind::Both;
    // The id of the account the entries belong to (SearchSnapshot::accounts()).
    std::optional<std::int64_t> account;
    // The category (SearchSnapshot::categories()) with those under it, or 未分类.
    std::optional<std::int64_t> category;
    bool unfiled = false;

    // What is wrong with a field's text, in Chinese; empty when it is read.
    struct Errors {
        QString amountFrom, amountTo, dateFrom, dateTo, account, category;
        bool any() const
        {
            return !amountFrom.isEmpty() || !amountTo.isEmpty() || !dateFrom.isEmpty() || !dateTo.isEmpty()
                   || !account.isEmpty() || !category.isEmpty();
        }
    };

    // Reads the form. An amount that is no amount, a date that is no date,
    // or an end before its start is reported in `errors` and that condition
    // (the one bound, or the whole range when its end is before its start)
    // is left out.
    static SearchQuery read(const SearchForm &form, Errors *errors = nullptr);
    // Leaves out the account when the snapshot does not have it (deleted
    // since the search was made, or the search was made on another ledger),
    // and says so in errors->account; when the snapshot has no accounts at
    // all (not in use) every entry is the default account's and the
    // condition is left out without a word.
    void checkAccount(const SearchForm &form, const SearchSnapshot &snapshot, Errors *errors = nullptr);
    // Likewise for the category: one the snapshot does not have is left out
    // and said; without categories read (not in use) the condition is left
    // out without a word.
    void checkCategory(const SearchForm &form, const SearchSnapshot &snapshot, Errors *errors = nullptr);

    // The number of a day for comparing dates: year * 10000 + month * 100 + day.
    static int dayKey(int year, int month, int day) { return year * 10000 + month * 100 + day; }
    // The day of a stored date text: four digits, '-', a month and a day of
    // one or two digits, then nothing or a blank and the rest (a time of
    // day). Nothing for any other text or a day that does not exist.
    static std::optional<int> storedDayKey(std::string_view stored);
    // A date as a user types it into a date field, as FieldKinds reads it.
    static std::optional<QDate> typedDate(const QString &text);
    // Folds the Latin capital letters A-Z to a-z, byte by byte; every other
    // byte (a Chinese character's UTF-8 among them) stays.
    static QByteArray foldLatin(QByteArray utf8);
};

// The quick choices of the date range, reckoned from today.
namespace QuickDates {
enum class Choice { ThisMonth, LastMonth, ThisYear, LastYear, All };
// The first and last day of the choice; two empty texts for All.
std::pair<QString, QString> range(Choice choice, const QDate &today);
} // namespace QuickDates
