#pragma once

#include "store/sqlite/statements.h"
#include "ui/grid/dbgrid.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class DataSource;
class DbCalcEdit;
class DbDateEdit;
class DbGrid;
class DbMemo;
class DbNavigator;
class DbTextEdit;
class ImageList;
class ListBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// What differs between the income page and the expense page. The controls'
// objectNames, page by page, are listed in the one table of names in
// mainwindow.h.
struct LedgerPageDesign {
    QString pageName;        // the page's objectName
    QString pageTitle;       // 收入进帐 / 消费记账, for questions about the page
    QString entryBoxName;    // the entry box
    QString entryBoxCaption; // 录入进帐项目 / 录入消费项目
    QString listBoxName;     // the box around the list
    QString listBoxCaption;  // 收入明细表 / 消费明细表
    QString splitterName;    // between the two boxes

    // The table's columns.
    QString amountField; // 本次进帐 / 消费金额
    QString dateField;   // 进帐时间 / 消费日期
    QString itemField;   // 进帐人 / 消费者
    QString remarkField; // 备注

    // The editors; the amount stands above the date on both pages.
    QString amountEditName; // the amount, with its calculator
    QString dateEditName;   // the date, with its calendar
    QString itemEditName;   // the item
    QString remarkEditName; // the remark
    QString dateLabelText;  // 进帐时间: / 消费时间:
    QString itemLabelText;  // 进帐项: / 消费项：
    QPoint notePos;         // the note that points at the navigator

    QString navigatorName; // the navigator's buttons
    QSize navigatorSize;

    QString gridName;     // the list of entries
    QString gridViewName; // the list's table view
    QString itemHeader;   // 进帐项 / 消费项
    int itemWidth = -1;   // 128 / 129

    QString filterButtonName; // the month filter's "显示"
    QSize filterButtonSize;
    QString yearFieldName; // the month filter's year
    QPoint yearFieldPos;
    QString monthFieldName;    // the month filter's month
    QPoint yearLabelPos;       // "年" after the year field
    Statement filterStatement; // IncomeOfMonth / ExpenseOfMonth
    Statement allStatement;    // AllIncome / AllExpense, for 全部
    QString allButtonName;     // allIncomeButton / allExpenseButton

    // The entry box's controls by name, in tab order.
    QStringList tabOrder;

    // The grid's columns, left to right.
    QList<GridColumn> gridColumns() const;

    static LedgerPageDesign income();
    static LedgerPageDesign expense();
};

// One ledger page: the entry box with its editors, navigator and month
// filter, and below it the list of entries.
//
// 添加 (its button, Ctrl+N or Insert in the entry box) offers today's date
// in the date box (Dataset::offerFieldText: an insert with nothing else
// typed is still no change), selected so that typing replaces it, and puts
// the focus in the box's first editor. Ctrl+Enter in the entry box saves. An
// entry saved without a date can be listed in no month or year: the window's
// status bar says so when it is saved.
//
// The list box's title says what the list shows: "收入明细表 — 2024年3月，12 条"
// after 显示, "收入明细表 — 全部 1234 条" at start and after 全部 (the count
// leaves out an entry being inserted); after many rows came at once (an
// import, a restored backup) while a month is shown, it adds that the other
// months are under 全部. The grid and its view go by the same name. The box
// is a ListBox: its title changes without laying the window out again.
class LedgerPage : public QWidget {
    Q_OBJECT
public:
    LedgerPage(const LedgerPageDesign &design, DataSource *dataSource, ImageList *images, QWidget *parent = nullptr);

    const LedgerPageDesign &design() const { return m_design; }
    QPushButton *filterButton() const { return m_filterButton; }
    QPushButton *allButton() const { return m_allButton; }
    QLineEdit *yearField() const { return m_yearField; }
    QComboBox *monthField() const { return m_monthField; }
    DbNavigator *navigator() const { return m_navigator; }
    DbGrid *grid() const { return m_grid; }
    // The entry box, for a field another part adds to it (the account).
    QGroupBox *entryBox() const { return m_entryBox; }
    // The item box of the entry.
    DbTextEdit *itemEdit() const { return m_itemEdit; }

    // "显示": runs the page's month statement with the year and month texts
    // as they stand. An entry being inserted or changed is settled first;
    // when that fails the list stays as it was. Throws LedgerError; when the
    // statement is rejected, the list stays closed.
    void showMonth();
    // "全部": lists every entry of the table again, settling an entry being
    // inserted or changed first as showMonth() does. Throws LedgerError.
    void showAll();
    // The list box's title, as the list stands.
    QString listTitle() const;

    // Whether an entry is being inserted or changed with something typed
    // (Dataset::hasChanges); an insert nobody typed into is not one.
    bool hasPendingEntry() const;
    // Saves the entry being inserted or changed. Throws LedgerError; the
    // entry then stays as it is, with what was typed.
    void savePendingEntry();
    // Throws the entry being inserted or changed away.
    void discardPendingEntry();

    // The clock that 添加 reads today's date from.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // What a status bar message of the page says when an entry is saved
    // without a date.
    static QString datelessMessage();

private:
    QWidget *namedControl(const QString &name) const;
    void offerToday();
    void checkPostedDate(int row);
    void updateTitle();

    LedgerPageDesign m_design;
    DataSource *m_dataSource;
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };
    QGroupBox *m_entryBox = nullptr;
    ListBox *m_listBox = nullptr;
    DbCalcEdit *m_amountEdit = nullptr;
    DbDateEdit *m_dateEdit = nullptr;
    DbTextEdit *m_itemEdit = nullptr;
    DbMemo *m_remarkEdit = nullptr;
    DbNavigator *m_navigator = nullptr;
    DbGrid *m_grid = nullptr;
    QPushButton *m_filterButton = nullptr;
    QPushButton *m_allButton = nullptr;
    QString m_shownMonth;        // "2024年3月" after 显示, else ""
    QStringList m_monthSql;      // the statement 显示 ran: the month is shown while the list runs it
    bool m_manyRowsCame = false; // an import or restore since the month was shown
    QLineEdit *m_yearField = nullptr;
    QComboBox *m_monthField = nullptr;
};
