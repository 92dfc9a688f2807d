#pragma once

#include <QDate>
#include <QDateTime>
#include <QMainWindow>

#include "store/schema/ledgerschema.h"
#include "ui/common/backupbeforechange.h"
#include "ui/common/ledgerparts.h"

#include <functional>
#include <utility>

class ChartsPage;
class DataSource;
class Dataset;
class ImageList;
class LedgerConnection;
class LedgerFileActions;
class LedgerPage;
class QAction;
class QMenu;
class QTabWidget;
class StatisticsPage;
class AccountActions;
class AccountField;
class TransferActions;
class AboutWindow;

// What the window is made with: the ledger, the clock, how another program starts.
struct MainWindowOptions {
    // Spelled out with its defaults, so that `{file, today}` leaves the rest
    // as they are without naming them.
    MainWindowOptions(
        QString databaseName = QStringLiteral("Ledgora.mdb"),
        std::function<QDate()> today = [] { return QDate::currentDate(); }, QString server = {})
        : databaseName(std::move(databaseName)), today(std::move(today)), server(std::move(server))
    {
    }

    // The ledger file; a bare name is looked up in the current directory.
    QString databaseName;
    // Today's date, read anew for each of the year and month fields.
    std::function<QDate()> today;
    // When not empty, the ledger is on a PostgreSQL server instead: a libpq
    // connection text ("host=… dbname=… user=…" or "service=NAME").
    QString server;
    // Starts the program on another ledger (文件 > 打开账本…); by default
    // QProcess::startDetached.
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
    // The clock's time, for what waits for midnight (the recurring entries
    // that come due); empty: the system's time of day on the day `today`
    // gives.
    std::function<QDateTime()> now;
    // Follows the reading of each statement to import, on the reading's
    // thread (done out of total, before the reading goes on); by default
    // nothing.
    std::function<void(qint64 done, qint64 total)> statementReading;
};

// The main window: the menu, the pages, and the ledger connection with its
// datasets, which it owns and hands as one set (parts()) to the services it
// makes; outside it they are read through const accessors only.
//
// The window's parts carry the names the program's design gives them, as
// objectName, so that tests and tools find them; in the code they go by
// what they are. The one table between the two:
//
//   objectName       in the code           what it is
//   Form1            MainWindow            the main window
//   ADOConnection1   connection            the connection to Ledgora.mdb
//   ADOQuery1        incomeList            the income list (table gain)
//   ADOQuery2        expenseList           the expense list (table expen)
//   ADOQuery3        statisticsList        the sums of the statistics page
//   DataSource1      incomeSource          the income page's data source
//   DataSource2      expenseSource         the expense page's data source
//   ImageList1       images                the menu's and tabs' pictures
//   RzPageControl1   pages                 the three tabs
//   TabSheet2        incomePage            "收入进帐"
//   TabSheet1        expensePage           "消费记账"
//   TabSheet3        statisticsPage        "综合统计"
//   chartsPage       chartsPage            "图表", the charts and the report (chartspage.h)
//   FileMenu         fileMenu              "文件": the ledger file, imports, backups
//   N1               entryMenu             "录入"
//   N3               incomeAction          "进帐纪录", showIncomePage()
//   N2               expenseAction         "消费纪录", showExpensePage()
//   N8               entrySeparator
//   N9               quitAction            "退出", quit()
//   N4               statisticsMenu        "统计"
//   N5               statisticsAction      "综合统计", showStatisticsPage()
//   N6               aboutMenu             "关于"
//   N7               aboutAction           "关于Tindrel", showAbout()
//   FormShow         fillDateFields()      the year and month fields, on first show
//   Button5Click     showIncomeMonth()     "显示" on the income page (Button5)
//   Button4Click     showExpenseMonth()    "显示" on the expense page (Button4)
//   Button3Click     overallStatistics()   the overall "开始计算" (Button3)
//   Button1Click     monthStatistics()     the month "确定" (Button1)
//   Button2Click     yearStatistics()      the year "确定" (Button2)
//   Form2            AboutWindow           the About window (aboutwindow.h)
//
// On the two ledger pages, income / expense (LedgerPageDesign, ledgerpage.h):
//
//   objectName                             design field      what it is
//   TabSheet2 / TabSheet1                  pageName          the page
//   RzGroupBox1 / RzGroupBox3              entryBoxName      "录入进帐项目" / "录入消费项目"
//   RzGroupBox2 / RzGroupBox4              listBoxName       "收入明细表" / "消费明细表"
//   Splitter1 / Splitter2                  splitterName      between the two boxes
//   cxDBCalcEdit1 / cxDBCalcEdit2          amountEditName    the amount
//   cxDBDateEdit1 / cxDBDateEdit2          dateEditName      the date
//   cxDBTextEdit1 / cxDBTextEdit2          itemEditName      the item
//   cxDBMemo1 / cxDBMemo2                  remarkEditName    the remark
//   cxDBNavigator1 / cxDBNavigator2        navigatorName     the navigator
//   cxGrid1 / cxGrid2                      gridName          the list of entries
//   cxGrid1DBTableView1 / cxGridDBTableView1  gridViewName    the list's table view
//   Button5 / Button4                      filterButtonName  the month filter's "显示"
//   Edit1 / Edit3                          yearFieldName     the month filter's year
//   ComboBox5 / ComboBox4                  monthFieldName    the month filter's month
//
// The statistics page's controls take their names where they are made
// (statisticspage.cpp), beside the member each one is.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using Options = MainWindowOptions;

    // Builds the window, opens the ledger and fills both lists. Throws
    // LedgerError when the ledger cannot be opened or read.
    explicit MainWindow(const Options &options = Options(), QWidget *parent = nullptr);
    ~MainWindow() override;

    // The About window that "关于Tindrel" shows.
    void setAboutWindow(AboutWindow *about) { m_about = about; }

    // The parts, for the services the window hands them to and for tests.
    const LedgerParts &parts() const { return m_parts; }
    LedgerConnection *connection() const { return m_parts.connection; }
    Dataset *incomeList() const { return m_parts.incomeList; }
    Dataset *expenseList() const { return m_parts.expenseList; }
    Dataset *statisticsList() const { return m_parts.statisticsList; }
    DataSource *incomeSource() const { return m_incomeSource; }
    DataSource *expenseSource() const { return m_expenseSource; }
    ImageList *images() const { return m_images; }
    QTabWidget *pages() const { return m_parts.pages; }
    LedgerPage *incomePage() const { return m_parts.incomePage; }
    LedgerPage *expensePage() const { return m_parts.expensePage; }
    StatisticsPage *statisticsPage() const { return m_parts.statisticsPage; }
    ChartsPage *chartsPage() const { return m_parts.chartsPage; }
    QMenu *fileMenu() const { return m_parts.fileMenu; }
    LedgerFileActions *ledgerFileActions() const { return m_ledgerFileActions; }
    TransferActions *transferActions() const
    {
        return m_transferActions;
    } // 导入账单…, 导出…, files dropped on the window
    AccountActions *accountActions() const { return m_accountActions; } // the 账户 menu
    AccountField *expenseAccountField() const { return m_expenseAccount; }
    QMenu *entryMenu() const { return m_entryMenu; }
    QAction *incomeAction() const { return m_incomeAction; }
    QAction *expenseAction() const { return m_expenseAction; }
    QAction *quitAction() const { return m_quitAction; }
    QMenu *statisticsMenu() const { return m_statisticsMenu; }
    QAction *statisticsAction() const { return m_statisticsAction; }
    QAction *aboutAction() const { return m_aboutAction; }

public slots:
    // Puts today's year and month into the seven year and month fields.
    void fillDateFields();
    void showIncomePage();
    void showExpensePage();
    void showStatisticsPage();
    void showAbout();
    void quit();
    void showIncomeMonth();
    void showExpenseMonth();
    void overallStatistics();
    void monthStatistics();
    void yearStatistics();

protected:
    void showEvent(QShowEvent *event) override;
    // Before the window closes, asks about an entry still being inserted or
    // changed on either ledger page: 保存 saves it (a failed save is reported
    // and the window stays open), 不保存 throws it away, 取消 keeps the
    // window open.
    void closeEvent(QCloseEvent *event) override;

    // Opens the ledger file anew (after it was replaced or deleted under
    // the program) and fills both lists again, as at start-up; an entry
    // being typed is given up. Throws LedgerError as the constructor does.
    void reopenLedger();

private:
    void buildMenu();
    // Shows one month of income or expense on its page, as its "显示" would.
    void showLedgerMonth(bool income, int year, int month);

    Options m_options;
    LedgerParts m_parts;
    LedgerSchema m_schema; // m_parts.schema
    BackupBeforeChange m_backupBeforeChange;
    DataSource *m_incomeSource = nullptr;
    DataSource *m_expenseSource = nullptr;
    ImageList *m_images = nullptr;
    LedgerFileActions *m_ledgerFileActions = nullptr;
    TransferActions *m_transferActions = nullptr;
    AccountActions *m_accountActions = nullptr;
    AccountField *m_incomeAccount = nullptr; // the 账户 field of each page's entry box
    AccountField *m_expenseAccount = nullptr;
    QMenu *m_entryMenu = nullptr;
    QAction *m_incomeAction = nullptr;
    QAction *m_expenseAction = nullptr;
    QAction *m_quitAction = nullptr;
    QMenu *m_statisticsMenu = nullptr;
    QAction *m_statisticsAction = nullptr;
    QAction *m_aboutAction = nullptr;
    AboutWindow *m_about = nullptr;
    bool m_shown = false;
};
