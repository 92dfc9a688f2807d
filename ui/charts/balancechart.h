#pragma once

#include <QDate>
#include <QWidget>

class AccountBook;
class LedgerSchema;
class QChartView;
class QLabel;
class QSpinBox;
class QTableWidget;

// The 账户余额 chart of the 图表 page: each account's balance, and the
// family's total, at the end of every month of a year (of the year under
// way up to this month), as lines, with the
// exact figures in a table beside it. Transfers move a balance from one
// line to another and leave the total as it is. Drawn when shown and again
// when the accounts or the entries change while it is shown.
class BalanceChart : public QWidget {
    Q_OBJECT
public:
    // `schema` says whether the ledger's accounts may be used now.
    BalanceChart(AccountBook *book, const QDate &today, const LedgerSchema *schema, QWidget *parent = nullptr);

    QSpinBox *yearField() const { return m_year; }
    QChartView *view() const { return m_view; }
    QTableWidget *table() const { return m_table; }
    QLabel *note() const { return m_note; }

    // Draws the chart now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    AccountBook *m_book;
    const LedgerSchema *m_schema;
    QDate m_today;
    QSpinBox *m_year;
    QChartView *m_view;
    QTableWidget *m_table;
    QLabel *m_note;
    bool m_stale = true;
};
