#pragma once

#include "statements.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class DataSource;
class Dataset;
class ImageList;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// What differs between the income page and the expense page.
struct LedgerPageDesign {
    QString pageName;              // TabSheet2 / TabSheet1
    QString entryBoxName;          // RzGroupBox1 / RzGroupBox3
    QString entryBoxCaption;       // 录入进帐项目 / 录入消费项目
    QString listBoxName;           // RzGroupBox2 / RzGroupBox4
    QString listBoxCaption;        // 收入明细表 / 消费明细表
    QString splitterName;          // Splitter1 / Splitter2
    QString filterButtonName;      // Button5 / Button4
    QSize filterButtonSize;
    QString yearFieldName;         // Edit1 / Edit3
    QPoint yearFieldPos;
    QString monthFieldName;        // ComboBox5 / ComboBox4
    QPoint yearLabelPos;           // "年" after the year field
    Statement filterStatement;     // IncomeOfMonth / ExpenseOfMonth

    static LedgerPageDesign income();
    static LedgerPageDesign expense();
};

// One ledger page: the entry box with its editors, navigator and month
// filter, and below it the list of entries.
class LedgerPage : public QWidget {
    Q_OBJECT
public:
    LedgerPage(const LedgerPageDesign &design, DataSource *dataSource, ImageList *images, QWidget *parent = nullptr);

    const LedgerPageDesign &design() const { return m_design; }
    QPushButton *filterButton() const { return m_filterButton; }
    QLineEdit *yearField() const { return m_yearField; }
    QComboBox *monthField() const { return m_monthField; }

    // "显示": runs the page's month statement with the year and month texts
    // as they stand. Throws LedgerError; the list then stays closed.
    void showMonth();

private:
    LedgerPageDesign m_design;
    DataSource *m_dataSource;
    QGroupBox *m_entryBox = nullptr;
    QGroupBox *m_listBox = nullptr;
    QPushButton *m_filterButton = nullptr;
    QLineEdit *m_yearField = nullptr;
    QComboBox *m_monthField = nullptr;
};
