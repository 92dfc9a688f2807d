#pragma once

#include "store/sqlite/statements.h"
#include "ui/grid/dbgrid.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class DataSource;
class DbCalcEdit;
class DbDateEdit;
class DbGrid;
class DbMemo;
class DbNavigator;
class DbTextEdit;
class ImageList;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// What differs between the income page and the expense page. The controls'
// objectNames, page by page, are listed in the one table of names in
// mainwindow.h.
struct LedgerPageDesign {
    QString pageName;              // the page's objectName
    QString pageTitle;             // 收入进帐 / 消费记账, for questions about the page
    QString entryBoxName;          // the entry box
    QString entryBoxCaption;       // 录入进帐项目 / 录入消费项目
    QString listBoxName;           // the box around the list
    QString listBoxCaption;        // 收入明细表 / 消费明细表
    QString splitterName;          // between the two boxes

    // The table's columns.
    QString amountField;           // 本次进帐 / 消费金额
    QString dateField;             // 进帐时间 / 消费日期
    QString itemField;             // 进帐人 / 消费者
    QString remarkField;           // 备注

    // The editors; the amount stands above the date on both pages.
    QString amountEditName;        // the amount, with its calculator
    QString dateEditName;          // the date, with its calendar
    QString itemEditName;          // the item
    QString remarkEditName;        // the remark
    QString dateLabelText;         // 进帐时间: / 消费时间:
    QString itemLabelText;         // 进帐项: / 消费项：
    QPoint notePos;                // the note that points at the navigator

    QString navigatorName;         // the navigator's buttons
    QSize navigatorSize;

    QString gridName;              // the list of entries
    QString gridViewName;          // the list's table view
    QString itemHeader;            // 进帐项 / 消费项
    int itemWidth = -1;            // 128 / 129

    QString filterButtonName;      // the month filter's "显示"
    QSize filterButtonSize;
    QString yearFieldName;         // the month filter's year
    QPoint yearFieldPos;
    QString monthFieldName;        // the month filter's month
    QPoint yearLabelPos;           // "年" after the year field
    Statement filterStatement;     // IncomeOfMonth / ExpenseOfMonth

    // The entry box's controls by name, in tab order.
    QStringList tabOrder;

    // The grid's columns, left to right.
    QList<GridColumn> gridColumns() const;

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
    DbNavigator *navigator() const { return m_navigator; }
    DbGrid *grid() const { return m_grid; }

    // "显示": runs the page's month statement with the year and month texts
    // as they stand. An entry being inserted or changed is settled first;
    // when that fails the list stays as it was. Throws LedgerError; when the
    // statement is rejected, the list stays closed.
    void showMonth();

    // Whether an entry is being inserted or changed with something typed
    // (Dataset::hasChanges); an insert nobody typed into is not one.
    bool hasPendingEntry() const;
    // Saves the entry being inserted or changed. Throws LedgerError; the
    // entry then stays as it is, with what was typed.
    void savePendingEntry();
    // Throws the entry being inserted or changed away.
    void discardPendingEntry();

private:
    QWidget *namedControl(const QString &name) const;

    LedgerPageDesign m_design;
    DataSource *m_dataSource;
    QGroupBox *m_entryBox = nullptr;
    QGroupBox *m_listBox = nullptr;
    DbCalcEdit *m_amountEdit = nullptr;
    DbDateEdit *m_dateEdit = nullptr;
    DbTextEdit *m_itemEdit = nullptr;
    DbMemo *m_remarkEdit = nullptr;
    DbNavigator *m_navigator = nullptr;
    DbGrid *m_grid = nullptr;
    QPushButton *m_filterButton = nullptr;
    QLineEdit *m_yearField = nullptr;
    QComboBox *m_monthField = nullptr;
};
