#include "mainwindow.h"

#include "ui/backup/backupservice.h"
#include "ui/pages/pagefocus.h"

#include "store/sqlite/ledgerhistory.h"
#include "ui/charts/chartspage.h"
#include "ui/history/editmenu.h"
#include "ui/pages/liverefresh.h"

#include "ui/common/confirmation.h"
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "ui/common/errorreport.h"
#include "ui/common/imagelist.h"
#include "jetimportflow.h"
#include "sharedledgeractions.h"
#include "store/sqlite/ledgerconnection.h"
#include "ledgerfileactions.h"
#include "ui/pages/ledgerpage.h"
#include "ui/common/foreignobjectsnotice.h"
#include "lockwaitnotice.h"
#include "store/postgres/pgbackend.h"
#include "ui/common/programicon.h"
#include "ui/pages/scrollingpages.h"
#include "ui/postgres/serverstatus.h"
#include "store/sqlite/statements.h"
#include "ui/pages/statisticspage.h"
#include "ui/transfer/transferactions.h"
#include "ui/about/aboutwindow.h"
#include "ui/common/windowfont.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The page control's tabs are 22 pixels high. Set through the tab bar, not a
// style sheet, which would stop the window font from reaching the pages.
class TabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override { return {QTabBar::tabSizeHint(index).width(), 22}; }
};

class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget *parent)
        : QTabWidget(parent)
    {
        setTabBar(new TabBar(this));
    }
};

// Writes a value into a year or month box and makes the matching list item
// current, so that the arrow keys step on from the value shown. A year the
// list lacks keeps the nearest earlier listed year as the current item.
void showInField(QComboBox *field, const QString &value)
{
    int index = field->findText(value);
    if (index < 0) {
        for (int i = 0; i < field->count(); ++i)
            if (field->itemText(i).toLongLong() <= value.toLongLong())
                index = i;
    }
    if (index >= 0)
        field->setCurrentIndex(index);
    field->setEditText(value);
}

} // namespace

MainWindow::MainWindow(const Options &options, QWidget *parent)
    : QMainWindow(parent), m_options(options)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnelo ----Quenmar荣誉出品"));
    setWindowIcon(programIcon());
    setFont(windowFont(13));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    resize(857, 529);
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connection = new LedgerConnection(this);
    connection->setObjectName(QStringLiteral("ADOConnection1"));
    connection->setDatabaseName(options.databaseName);
    if (!options.server.isEmpty())
        PgBackend::use(*connection, options.server);
    incomeList = new Dataset(connection, this);
    incomeList->setObjectName(QStringLiteral("ADOQuery1"));
    expenseList = new Dataset(connection, this);
    expenseList->setObjectName(QStringLiteral("ADOQuery2"));
    statisticsList = new Dataset(connection, this);
    statisticsList->setObjectName(QStringLiteral("ADOQuery3"));
    incomeSource = new DataSource(this);
    incomeSource->setObjectName(QStringLiteral("DataSource1"));
    incomeSource->setDataset(incomeList);
    expenseSource = new DataSource(this);
    expenseSource->setObjectName(QStringLiteral("DataSource2"));
    expenseSource->setDataset(expenseList);
    images = new ImageList(this);
    images->setObjectName(QStringLiteral("ImageList1"));

    pages = new PageControl(this);
    pages->setObjectName(QStringLiteral("RzPageControl1"));
    pages->setIconSize(QSize(16, 16));
    incomePage = new LedgerPage(LedgerPageDesign::income(), incomeSource, images, pages);
    expensePage = new LedgerPage(LedgerPageDesign::expense(), expenseSource, images, pages);
    incomePage->setToday(options.today);
    expensePage->setToday(options.today);
    statisticsPage = new StatisticsPage(statisticsList, pages);
    pages->addTab(incomePage, images->icon(ImageList::Income), QStringLiteral("收入进帐"));
    pages->addTab(expensePage, images->icon(ImageList::Expense), QStringLiteral("消费记账"));
    pages->addTab(statisticsPage, images->icon(ImageList::Statistics), QStringLiteral("综合统计"));
    chartsPage = new ChartsPage(connection, options.today(), pages);
    pages->addTab(chartsPage, QIcon(QStringLiteral(":/pictures/charts.png")), QStringLiteral("图表"));
    connect(chartsPage, &ChartsPage::showMonthRequested, this,
            [this](Aggregates::Kind kind, int year, int month) { showLedgerMonth(kind == Aggregates::Kind::Income, year, month); });
    pages->setCurrentWidget(incomePage);
    handFocusAcrossPages(pages);
    setCentralWidget(scrollingPages(pages));

    buildMenu();
    new LockWaitNotice(connection, statusBar(), this);
    connect(incomePage->filterButton(), &QPushButton::clicked, this, &MainWindow::showIncomeMonth);
    connect(expensePage->filterButton(), &QPushButton::clicked, this, &MainWindow::showExpenseMonth);
    connect(statisticsPage->overallButton(), &QPushButton::clicked, this, &MainWindow::overallStatistics);
    connect(statisticsPage->monthButton(), &QPushButton::clicked, this, &MainWindow::monthStatistics);
    connect(statisticsPage->yearButton(), &QPushButton::clicked, this, &MainWindow::yearStatistics);

    // Both lists are filled before anything is shown; a failure here ends
    // the program with the error's message.
    connection->open();
    incomeList->run(Statement::AllIncome);
    expenseList->run(Statement::AllExpense);
    new ForeignObjectsNotice(this, connection);
    ledgerFileActions = new LedgerFileActions(this, fileMenu, connection);
    // Undo, redo and the recycle bin; the pages follow what they write, and
    // on a shared ledger what other computers write.
    new LiveRefresh(connection, {{QStringLiteral("gain"), incomeList}, {QStringLiteral("expen"), expenseList}},
                    statisticsPage, this);
    new EditMenu(this, connection->history());
    ErrorReport::setReopener([this] { reopenLedger(); });
    JetImportFlow::addMenuItem(this, fileMenu);
    transferActions = new TransferActions(this, fileMenu, {connection, incomePage, expensePage, pages});
    SharedLedgerActions::addMenuItems(this, fileMenu);
    // A ledger on a server follows other computers' changes; it is no file
    // to show, and the server's own tools back it up.
    if (connection->isServer()) {
        new ServerStatus(connection, statusBar(), this);
        BackupService::addServerItems(fileMenu);
        fileMenu->setToolTipsVisible(true);
        for (const char *name : {"ShowLedgerAction"})
            if (auto *action = findChild<QAction *>(QLatin1String(name))) {
                action->setEnabled(false);
                action->setToolTip(QStringLiteral("这一项只能用于本机的账本文件，服务器上的共享账本不能使用。"));
            }
    }
}

MainWindow::~MainWindow()
{
    ErrorReport::setReopener({});
    incomeList->close();
    expenseList->close();
    statisticsList->close();
    connection->close();
}

void MainWindow::reopenLedger()
{
    for (Dataset *d : {incomeList, expenseList, statisticsList})
        d->close();
    connection->close();
    connection->open();
    incomeList->run(Statement::AllIncome);
    expenseList->run(Statement::AllExpense);
}

void MainWindow::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    fileMenu = bar->addMenu(QStringLiteral("文件(&F)"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));

    entryMenu = bar->addMenu(QStringLiteral("录入(&L)"));
    entryMenu->setObjectName(QStringLiteral("N1"));
    incomeAction = entryMenu->addAction(images->icon(ImageList::Income), QStringLiteral("进帐纪录"));
    incomeAction->setObjectName(QStringLiteral("N3"));
    expenseAction = entryMenu->addAction(images->icon(ImageList::Expense), QStringLiteral("消费纪录"));
    expenseAction->setObjectName(QStringLiteral("N2"));
    // Both lists back from a month to every entry, as each page's 全部 does.
    QAction *showAll = entryMenu->addAction(QStringLiteral("全部记录"));
    showAll->setObjectName(QStringLiteral("ShowAllAction"));
    showAll->setToolTip(QStringLiteral("收入和消费两页都列出全部记录"));
    connect(showAll, &QAction::triggered, this, [this] {
        for (LedgerPage *page : {incomePage, expensePage})
            ErrorReport::guard([page] { page->showAll(); });
    });
    entrySeparator = entryMenu->addSeparator();
    entrySeparator->setObjectName(QStringLiteral("N8"));
    quitAction = entryMenu->addAction(QStringLiteral("退出"));
    quitAction->setObjectName(QStringLiteral("N9"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction->setToolTip(QStringLiteral("退出（Ctrl+Q）"));

    statisticsMenu = bar->addMenu(QStringLiteral("统计(&S)"));
    statisticsMenu->setObjectName(QStringLiteral("N4"));
    statisticsAction = statisticsMenu->addAction(images->icon(ImageList::Statistics), QStringLiteral("综合统计"));
    statisticsAction->setObjectName(QStringLiteral("N5"));
    QAction *charts = statisticsMenu->addAction(QIcon(QStringLiteral(":/pictures/charts.png")), QStringLiteral("图表"));
    charts->setObjectName(QStringLiteral("showCharts"));
    connect(charts, &QAction::triggered, this, [this] { pages->setCurrentWidget(chartsPage); });
    statisticsMenu->addAction(chartsPage->printAction());
    statisticsMenu->addAction(chartsPage->savePdfAction());

    aboutMenu = bar->addMenu(QStringLiteral("关于(&A)"));
    aboutMenu->setObjectName(QStringLiteral("N6"));
    aboutAction = aboutMenu->addAction(QStringLiteral("关于Tindrel"));
    aboutAction->setObjectName(QStringLiteral("N7"));

    connect(incomeAction, &QAction::triggered, this, &MainWindow::showIncomePage);
    connect(expenseAction, &QAction::triggered, this, &MainWindow::showExpensePage);
    connect(quitAction, &QAction::triggered, this, &MainWindow::quit);
    connect(statisticsAction, &QAction::triggered, this, &MainWindow::showStatisticsPage);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);

    // F10 opens the first menu, as on other desktops.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, bar, [bar] { bar->setActiveAction(bar->actions().value(0)); });
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fillDateFields();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    for (LedgerPage *page : {incomePage, expensePage}) {
        if (!page->hasPendingEntry()) {
            // An insert nobody typed into goes without a question.
            page->discardPendingEntry();
            continue;
        }
        pages->setCurrentWidget(page);
        const QString question =
            QStringLiteral("“%1”页上有一条记录正在添加或修改，还没有保存。\n要保存这条记录吗？").arg(page->design().pageTitle);
        switch (Confirmation::askSave(this, question)) {
        case Confirmation::SaveAnswer::Save:
            if (!ErrorReport::guard([page] { page->savePendingEntry(); })) {
                event->ignore();
                return;
            }
            break;
        case Confirmation::SaveAnswer::Discard:
            page->discardPendingEntry();
            break;
        case Confirmation::SaveAnswer::Cancel:
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::fillDateFields()
{
    auto year = [this] { return QString::number(m_options.today().year()); };
    auto month = [this] { return QString::number(m_options.today().month()); };
    incomePage->yearField()->setText(year());
    expensePage->yearField()->setText(year());
    showInField(statisticsPage->monthYearField(), year());
    showInField(statisticsPage->monthField(), month());
    showInField(incomePage->monthField(), month());
    showInField(expensePage->monthField(), month());
    showInField(statisticsPage->yearField(), year());
}

void MainWindow::showIncomePage() { pages->setCurrentWidget(incomePage); }
void MainWindow::showExpensePage() { pages->setCurrentWidget(expensePage); }
void MainWindow::showStatisticsPage() { pages->setCurrentWidget(statisticsPage); }

void MainWindow::showAbout()
{
    if (!m_about)
        return;
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void MainWindow::quit() { close(); }

void MainWindow::showLedgerMonth(bool income, int year, int month)
{
    LedgerPage *page = income ? incomePage : expensePage;
    page->yearField()->setText(QString::number(year));
    page->monthField()->setCurrentText(QString::number(month));
    pages->setCurrentWidget(page);
    income ? showIncomeMonth() : showExpenseMonth();
}

void MainWindow::showIncomeMonth()
{
    ErrorReport::guard([this] { incomePage->showMonth(); });
}

void MainWindow::showExpenseMonth()
{
    ErrorReport::guard([this] { expensePage->showMonth(); });
}

void MainWindow::overallStatistics()
{
    ErrorReport::guard([this] { statisticsPage->overallTotals(); });
}

void MainWindow::monthStatistics()
{
    ErrorReport::guard([this] { statisticsPage->monthTotals(); });
}

void MainWindow::yearStatistics()
{
    ErrorReport::guard([this] { statisticsPage->yearTotals(); });
}
