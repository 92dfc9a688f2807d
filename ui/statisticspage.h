#pragma once

#include <QWidget>

class Dataset;
class QComboBox;
class QGroupBox;
class QPushButton;

// The statistics page: totals and surplus over all entries, one month and one year.
class StatisticsPage : public QWidget {
    Q_OBJECT
public:
    StatisticsPage(Dataset *statistics, QWidget *parent = nullptr);

    QComboBox *monthYearField() const { return m_monthYear; }
    QComboBox *monthField() const { return m_month; }
    QComboBox *yearField() const { return m_year; }
    QPushButton *overallButton() const { return m_overallButton; }
    QPushButton *monthButton() const { return m_monthButton; }
    QPushButton *yearButton() const { return m_yearButton; }

    // "开始计算", the month "确定" and the year "确定": each runs its two sum
    // statements and writes its three result labels. Throws LedgerError at
    // the failing step; labels written before it keep their new texts.
    void overallTotals();
    void monthTotals();
    void yearTotals();

private:
    QGroupBox *addBox(const QString &name, const QString &caption, int top);

    Dataset *m_statistics;
    QComboBox *m_monthYear = nullptr;
    QComboBox *m_month = nullptr;
    QComboBox *m_year = nullptr;
    QPushButton *m_overallButton = nullptr;
    QPushButton *m_monthButton = nullptr;
    QPushButton *m_yearButton = nullptr;
};
