#pragma once

#include <QChartView>

class Budgets;
class QSpinBox;

// The 图表 page's chart of budgets against spending: for each month of the
// year in the page's year field, what the budgets allow and what their
// items spent, as two bars. Drawn when shown, when the year changes and
// when redraw() is called (after a change of the ledger).
class BudgetChart : public QChartView {
    Q_OBJECT
public:
    BudgetChart(Budgets &budgets, QSpinBox *yearField, QWidget *parent = nullptr);

    void redraw();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Budgets &m_budgets;
    QSpinBox *m_year;
};
