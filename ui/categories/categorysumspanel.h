#pragma once

#include "store/sqlite/aggregates.h"

#include <QWidget>

#include <functional>

class CategorySumsTree;
class LedgerConnection;
class QComboBox;
class QLabel;

// Beside the statistics page's boxes: the income or expense by category of
// the month chosen in 月统计 or of the year chosen in 年统计 (setPeriods),
// a tree category › item with exact sums and counts; activating an item
// shows its entries of that period on its ledger page. Read again when
// the ledger changes, when the periods change, and when shown after either.
class CategorySumsPanel : public QWidget {
    Q_OBJECT
public:
    // What activating an item asks for: its entries of the period (month
    // 0: the whole year).
    using ShowEntries = std::function<void(Aggregates::Kind kind, int year, int month, const QString &item)>;

    CategorySumsPanel(LedgerConnection *connection, ShowEntries showEntries, QWidget *parent = nullptr);

    // The month of 月统计 and the year of 年统计; 0 for a field whose text
    // is not a year or a month (the period is then said to be unknown).
    void setPeriods(int monthYear, int month, int year);

    // Which sums are shown: the month's or the year's, income or expense.
    enum Period { Month, Year };
    void choose(Aggregates::Kind kind, Period period);

    CategorySumsTree *tree() const { return m_tree; }
    QComboBox *kindField() const { return m_kind; }
    QComboBox *periodField() const { return m_period; }
    QLabel *totalLabel() const { return m_total; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();
    // Reads now when shown, else at the next show.
    void refresh();
    // The year and month (0: the whole year) chosen; year 0 when unknown.
    std::pair<int, int> period() const;

    LedgerConnection *m_connection;
    ShowEntries m_showEntries;
    int m_monthYear = 0, m_month = 0, m_year = 0;
    bool m_stale = true;
    QComboBox *m_kind;
    QComboBox *m_period;
    CategorySumsTree *m_tree;
    QLabel *m_total;
    QLabel *m_note;
};
