#pragma once

#include <QDate>
#include <QWidget>

class Budgets;
class LedgerConnection;
class QLabel;
class QTableWidget;

// Beside the statistics page's boxes: each budget of the chosen month with
// what was spent, what is left and a bar, and the month ahead of today
// (entered so far, what the recurring entries still due add, the surplus
// at the month's end). With room for one line only it shows that line: the
// month ahead and how many budgets are near or past their limit; the table
// comes with more room.
class BudgetPanel : public QWidget {
    Q_OBJECT
public:
    BudgetPanel(LedgerConnection &connection, Budgets &budgets, QWidget *parent = nullptr);

    // Shows the budgets of that month and the month ahead of `today`.
    // A failure to read is shown in the panel itself.
    void showMonth(int year, int month, QDate today);

    QTableWidget *table() const { return m_table; }
    QLabel *aheadLabel() const { return m_ahead; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The table, or one line when there is no room for it.
    void arrange();

    LedgerConnection &m_connection;
    Budgets &m_budgets;
    QLabel *m_title = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_ahead = nullptr;
    QString m_aheadText;
    QString m_summary; // "预算 3 项：1 项已超出"
};
