#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class LedgerConnection;

// What the family means to spend: an amount a month (or a year) for an
// expense item or a category.
struct Budget {
    enum class Target { Item, Category };
    enum class Span { Month, Year };
    qint64 id = 0; // 0: not stored yet
    Target target = Target::Item;
    QString item;        // Target::Item: the item as entries name it
    qint64 category = 0; // Target::Category: the category's id
    Span span = Span::Month;
    std::int64_t amount = 0; // units of 1/10000 (Money)
    // What is left of a period (or overspent) carries into the next one.
    bool rollover = false;
    // The first month the budget counts (day 1 of it); rolling over starts
    // here.
    QDate start;
};

// One budget in a month: what it allows (with what rolled over), what was
// spent and what is left.
struct BudgetLine {
    Budget budget;
    QString name; // the item, or the category's name
    __int128 limit = 0;
    __int128 spent = 0;
    __int128 left() const { return limit - spent; }
    // How much of the limit is spent, in percent (0 when nothing is allowed
    // and nothing spent; at least 100 once anything is spent beyond it).
    int percent() const;
};

// The budgets of an open ledger (its part "planning", see planningpart.h).
// A month's figures come from the index on the expense date (MonthSums): a
// month's table does not read every entry.
class Budgets {
public:
    explicit Budgets(LedgerConnection &connection) : m_connection(connection) {}

    // How the entries of a category are told: the items that belong to it.
    // Until the ledger has categories there is none, and a budget for a
    // category cannot be stored.
    using CategoryItems = std::function<QStringList(qint64 category, QString *name)>;
    void setCategoryItems(CategoryItems categoryItems) { m_categoryItems = std::move(categoryItems); }
    bool hasCategories() const { return bool(m_categoryItems); }

    // The expense categories of the ledger's part "categories" (tables
    // category and item_category), read once: each category's path
    // ("餐饮 › 外卖") by id, and a resolver for setCategoryItems() that gives
    // the items filed under a category or any category below it. Only for
    // a ledger whose part "categories" is available. Throws LedgerError.
    struct LedgerCategories {
        QList<QPair<qint64, QString>> paths; // parents before their children
        CategoryItems items;
    };
    static LedgerCategories readCategories(LedgerConnection &connection);

    // Every budget, in the order they were made. Throws LedgerError.
    QList<Budget> list() const;
    // Why the budget cannot be stored, in Chinese, or empty: no item, an
    // amount below zero (or zero), no start.
    QString problem(const Budget &budget) const;
    // Stores a new budget (id 0; returns its id) or changes one. Throws
    // LedgerError (BadValue with problem()).
    qint64 save(const Budget &budget);
    void remove(qint64 id);

    // Each budget that counts in that month: a monthly one for the month, a
    // yearly one for its year (spent: the year through the end of the
    // month), in the order they were made.
    QList<BudgetLine> month(int year, int month) const;

    // All monthly budgets against what their items spent, month by month,
    // for a chart; a yearly budget adds a twelfth of itself to each month.
    struct Year {
        int year = 0;
        std::array<__int128, 12> budget{};
        std::array<__int128, 12> spent{};
        bool isEmpty() const;
    };
    Year year(int year) const;

private:
    QStringList itemsOf(const Budget &budget, QString *name) const;

    LedgerConnection &m_connection;
    CategoryItems m_categoryItems;
};
