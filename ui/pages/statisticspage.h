#pragma once

#include "store/sqlite/sqlfunctions.h"
#include "store/sqlite/statements.h"

#include <QWidget>

#include <initializer_list>
#include <utility>

class Dataset;
class MonthSums;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

// The statistics page: totals and surplus over all entries, one month and one year.
// Three boxes, each 150 high, stacked from the top; every control sits at
// its fixed place inside its box. Other features' panels (addPanel) share a
// tab widget to the right of the boxes, the page's whole height; without
// any, the boxes take the page's width.
class StatisticsPage : public QWidget {
    Q_OBJECT
public:
    // `statistics` is the dataset the sums run on (statisticsList); the page
    // does not own it.
    StatisticsPage(Dataset *statistics, QWidget *parent = nullptr);

    QComboBox *monthYearField() const { return m_monthYear; }
    QComboBox *monthField() const { return m_month; }
    QComboBox *yearField() const { return m_year; }
    QPushButton *overallButton() const { return m_overallButton; }
    QPushButton *monthButton() const { return m_monthButton; }
    QPushButton *yearButton() const { return m_yearButton; }

    // "开始计算", the month "确定" and the year "确定": each runs its two sum
    // statements one after the other on the statistics dataset and writes
    // income, expense and surplus into its three result labels. The year and
    // month texts are bound exactly as they stand in the fields.
    // Throws LedgerError at the failing step (a text that is not a whole
    // number, a statement the ledger rejects); labels written before it keep
    // their new texts, the others their old ones, and the dataset stays closed.
    void overallTotals();
    void monthTotals();
    void yearTotals();

    // The lists of the whole income and expense tables: while both keep
    // sums that are sure to be the tables' (Dataset::monthSums()), a press
    // answers from them, with the same figures, notes and refusals as the
    // statements, and leaves the statistics dataset closed; otherwise it
    // runs the statements.
    void answerFrom(Dataset *incomeList, Dataset *expenseList);

    // Another feature's widget as a tab beside the three boxes (the budgets
    // of the month, the sums by category), after the boxes in the tab
    // order. Tabs stand by `place`, lowest first, whatever order they are
    // added in; the first is the one shown. The page takes ownership.
    void addPanel(QWidget *panel, const QString &title, int place);
    // The tabs of the panels; null before the first.
    QTabWidget *panels() const { return m_panels; }
    // The periods the boxes' fields name: 月统计's year and month, 年统计's
    // year; 0 for a text that is not a year or a month.
    int chosenMonthYear() const;
    int chosenMonth() const;
    int chosenYear() const;

signals:
    // A year or month field's text changed.
    void periodsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using Bindings = std::initializer_list<std::pair<const char *, const QComboBox *>>;

    QGroupBox *addBox(const QString &name, const QString &caption, int top);
    void placeBoxes();
    enum Side { Income, Expense };
    // Runs a sum statement with its parameters bound to the fields' texts
    // and writes the value of `column` into `label`; an empty sum shows "0".
    // Entries the sum had to leave out (an amount or, for a month or year,
    // a date that cannot be read) are named in the note beside the label
    // (objectName: the label's + "Note"), with the page that lists them;
    // the same words are the label's accessible description, and the note
    // is its buddy. Returns the number left out.
    long long showSum(QLabel *label, Statement statement, const char *column, Bindings bindings, Side side);
    // Writes a sum (as a sum statement gives it: NULL or its decimal text)
    // and its note of the entries left out; returns their number.
    static long long showResult(QLabel *label, const QVariant &sum, const ScanCounts &scan, Side side);
    // Both lists' kept sums when both are sure, else nulls.
    struct Kept {
        const MonthSums *income = nullptr;
        const MonthSums *expense = nullptr;
        explicit operator bool() const { return income && expense; }
    };
    Kept keptSums();
    // Writes the surplus of the texts now standing in `income` and `expense`,
    // with a note of the entries their sums left out.
    static void showSurplus(QLabel *label, const QLabel *income, const QLabel *expense, long long incomeLeftOut,
                            long long expenseLeftOut);

    Dataset *m_statistics;
    Dataset *m_incomeList = nullptr;
    Dataset *m_expenseList = nullptr;
    QGroupBox *m_boxes[3] = {};
    QTabWidget *m_panels = nullptr;
    QComboBox *m_monthYear = nullptr;
    QComboBox *m_month = nullptr;
    QComboBox *m_year = nullptr;
    QPushButton *m_overallButton = nullptr;
    QPushButton *m_monthButton = nullptr;
    QPushButton *m_yearButton = nullptr;

    // Result labels, by box and row: income, expense, surplus.
    QLabel *m_overallIncome = nullptr;
    QLabel *m_overallExpense = nullptr;
    QLabel *m_overallSurplus = nullptr;
    QLabel *m_monthIncome = nullptr;
    QLabel *m_monthExpense = nullptr;
    QLabel *m_monthSurplus = nullptr;
    QLabel *m_yearIncome = nullptr;
    QLabel *m_yearExpense = nullptr;
    QLabel *m_yearSurplus = nullptr;
};
