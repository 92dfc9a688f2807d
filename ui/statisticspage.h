#pragma once

#include <QWidget>

class Dataset;
class QComboBox;
class QGroupBox;

// The statistics page: totals and surplus over all entries, one month and one year.
class StatisticsPage : public QWidget {
    Q_OBJECT
public:
    StatisticsPage(Dataset *statistics, QWidget *parent = nullptr);

    QComboBox *monthYearField() const { return m_monthYear; }
    QComboBox *monthField() const { return m_month; }
    QComboBox *yearField() const { return m_year; }

private:
    QGroupBox *addBox(const QString &name, const QString &caption, int top);

    Dataset *m_statistics;
    QComboBox *m_monthYear = nullptr;
    QComboBox *m_month = nullptr;
    QComboBox *m_year = nullptr;
};
