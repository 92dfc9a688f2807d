/*
 * Builds the main window and ties its pages, menus and features together through one shared
 * LedgerParts. The constructor's order matters: connection and lists, pages, menus, the opening
 * and first reading of the ledger, then the features, which use what earlier steps put into the
 * parts. Button clicks and a month picked in the charts end in small slots that run the page's
 * work inside ErrorReport::guard. Closing asks first about entries not yet saved, and the
 * destructor closes the ledger while the window's child objects still exist.
 */
#include "mainwindow.h"

#include "ui/backup/backupservice.h"
#include "ui/pages/pagefocus.h"

#include "store/categories/categoriespart.h"
#include "store/sqlite/ledgerhistory.h"
#include "ui/categories/categoryactions.h"
#include "ui/charts/chartspage.h"
#include "ui/history/editmenu.h"
#include "ui/pages/liverefresh.h"

#include "ledgerfileactions.h"
#include "lockwaitnotice.h"
#include "store/accounts/accountspart.h"
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "store/planning/planningpart.h"
#include "store/postgres/pgbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "ui/about/aboutwindow.h"
#include "ui/accounts/accountactions.h"
#include "ui/accounts/accountfield.h"
#include "ui/charts/balancechart.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"
#include "ui/common/foreignobjectsnotice.h"
#include "ui/common/imagelist.h"
#include "ui/common/programicon.h"
#include "ui/common/windowfont.h"
#include "ui/jet/jetimportflow.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/scrollingpages.h"
#include "ui/pages/statisticspage.h"
#include "ui/phone/phoneactions.h"
#include "ui/planning/planningactions.h"
#include "ui/postgres/serverstatus.h"
#include "ui/postgres/sharedledgeractions.h"
#include "ui/search/searchactions.h"
#include "ui/transfer/transferactions.h"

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
    // The width stays Qt's own, so it still follows the tab's text, icon and font; only the height
    // is fixed.
    QSize tabSizeHint(int index) const override { return {QTabBar::tabSizeHint(index).width(), 22}; }
};

class PageControl : public QTabWidget {
public:
    // QTabWidget::setTabBar is protected, hence the subclass. Qt also wants the bar replaced
    // before the first tab is added, which the constructor guarantees.
    explicit PageControl(QWidget *parent) : QTabWidget(parent) { setTabBar(new TabBar(this)); }
};

// Writes a value into a year or month box and makes the matching list item
// current, so that the arrow keys step on from the value shown. A year the
// list lacks keeps the nearest earlier listed year as the current item.
void showInField(QComboBox *field, const QString &value)
{
    // An exact match wins. Otherwise the loop keeps the last item whose number is not above the
    // value, which is the nearest earlier year only if the list ascends: with 2019, 2020, 2022 and
    // the value 2021 it ends on 2020. When every item is larger, the index stays -1 and the
    // current item is left alone.
    int index = field->findText(value);
    if (index < 0) {
        for (int i = 0; i < field->count(); ++i)
            if (field->itemText(i).toLongLong() <= value.toLongLong())
                index = i;
    }
    if (index >= 0)
        field->setCurrentIndex(index);
    // Must follow setCurrentIndex, which puts the item's own text into the edit field: in the
    // example above the box would otherwise show 2020 instead of 2021.
    field->setEditText(value);
}

} // namespace

// Needs options.today to be callable, since it is called here without a test; options.now may be
// empty and then gets a default.
MainWindow::MainWindow(const Options &options, QWidget *parent) : QMainWindow(parent), m_options(options)
{
    setObjectName(QStringLiteral("Form1"));
    m_parts.window = this;
    m_parts.backupBeforeChange = &m_backupBeforeChange;
    setWindowTitle(QStringLiteral("Varnelo ----Quenmar荣誉出品"));
    setWindowIcon(programIcon());
    setFont(windowFont(13));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    resize(857, 529);
    // Relies on the resize above, as rect() gives half the window's size. With 857 x 529 its
    // centre is (428, 264); on an available area of 1920 x 1040 at the origin, centred at (959,
    // 519), the window goes to (531, 255). Without a screen the position is left to the window
    // system.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_parts.connection = new LedgerConnection(this);
    m_parts.connection->setObjectName(QStringLiteral("ADOConnection1"));
    m_parts.connection->setDatabaseName(options.databaseName);
    // The backend is chosen before open() is called below; an empty server name leaves the
    // connection on its ledger file.
    if (!options.server.isEmpty())
        PgBackend::use(*m_parts.connection, options.server);
    m_parts.incomeList = new Dataset(m_parts.connection, this);
    m_parts.incomeList->setObjectName(QStringLiteral("ADOQuery1"));
    m_parts.expenseList = new Dataset(m_parts.connection, this);
    m_parts.expenseList->setObjectName(QStringLiteral("ADOQuery2"));
    // Has no DataSource, unlike the two lists above: the statistics page takes this dataset
    // directly.
    m_parts.statisticsList = new Dataset(m_parts.connection, this);
    m_parts.statisticsList->setObjectName(QStringLiteral("ADOQuery3"));
    m_incomeSource = new DataSource(this);
    m_incomeSource->setObjectName(QStringLiteral("DataSource1"));
    m_incomeSource->setDataset(m_parts.incomeList);
    m_expenseSource = new DataSource(this);
    m_expenseSource->setObjectName(QStringLiteral("DataSource2"));
    m_expenseSource->setDataset(m_parts.expenseList);
    m_images = new ImageList(this);
    m_images->setObjectName(QStringLiteral("ImageList1"));

    m_parts.pages = new PageControl(this);
    m_parts.pages->setObjectName(QStringLiteral("RzPageControl1"));
    m_parts.pages->setIconSize(QSize(16, 16));
    m_parts.incomePage = new LedgerPage(LedgerPageDesign::income(), m_incomeSource, m_images, m_parts.pages);
    m_parts.expensePage = new LedgerPage(LedgerPageDesign::expense(), m_expenseSource, m_images, m_parts.pages);
    // The pages receive the function itself and can ask for the day again later, whereas the
    // charts page below is given the day as it is now.
    m_parts.incomePage->setToday(options.today);
    m_parts.expensePage->setToday(options.today);
    m_parts.statisticsPage = new StatisticsPage(m_parts.statisticsList, m_parts.pages);
    // The pages' lists keep the sums of the whole tables (LedgerPage).
    m_parts.statisticsPage->answerFrom(m_parts.incomeList, m_parts.expenseList);
    m_parts.pages->addTab(m_parts.incomePage, m_images->icon(ImageList::Income), QStringLiteral("收入进帐"));
    m_parts.pages->addTab(m_parts.expensePage, m_images->icon(ImageList::Expense), QStringLiteral("消费记账"));
    m_parts.pages->addTab(m_parts.statisticsPage, m_images->icon(ImageList::Statistics), QStringLiteral("综合统计"));
    m_parts.chartsPage = new ChartsPage(m_parts.connection, options.today(), m_parts.pages);
    m_parts.pages->addTab(m_parts.chartsPage, QIcon(QStringLiteral(":/pictures/charts.png")), QStringLiteral("图表"));
    // The chart only names a kind, a year and a month; showLedgerMonth turns these into a page,
    // its fields and a filtered list.
    connect(m_parts.chartsPage, &ChartsPage::showMonthRequested, this,
            [this](Aggregates::Kind kind, int year, int month) {
                showLedgerMonth(kind == Aggregates::Kind::Income, year, month);
            });
    m_parts.pages->setCurrentWidget(m_parts.incomePage);
    handFocusAcrossPages(m_parts.pages);
    setCentralWidget(scrollingPages(m_parts.pages));

    // Has to come after the charts page, whose print and PDF actions go into the menu, and before
    // the features below, which add their items to the file and statistics menus.
    buildMenu();
    // Connected before the ledger is opened, so that a lock wait signalled during the first
    // statements is shown too. The window owns the notice, so no pointer is kept.
    new LockWaitNotice(m_parts.connection, statusBar(), this);
    connect(m_parts.incomePage->filterButton(), &QPushButton::clicked, this, &MainWindow::showIncomeMonth);
    connect(m_parts.expensePage->filterButton(), &QPushButton::clicked, this, &MainWindow::showExpenseMonth);
    connect(m_parts.statisticsPage->overallButton(), &QPushButton::clicked, this, &MainWindow::overallStatistics);
    connect(m_parts.statisticsPage->monthButton(), &QPushButton::clicked, this, &MainWindow::monthStatistics);
    connect(m_parts.statisticsPage->yearButton(), &QPushButton::clicked, this, &MainWindow::yearStatistics);

    // Both lists are filled before anything is shown; a failure here ends
    // the program with the error's message.
    m_parts.connection->open();
    // The parts of the ledger beyond gain and expen, each feature's own
    // tables: brought up to date now, and at every reopening.
    m_parts.schema = &m_schema;
    // The list stays in m_parts, so that a reopening can bring the same parts up to date again.
    m_parts.schemaParts.push_back(&categoriesPart());
    m_parts.schemaParts.push_back(&accountsPart());
    m_parts.schemaParts.push_back(&planningPart());
    // Assigned into the member that m_parts.schema already points to, so holders of that pointer
    // see the new state without being told.
    m_schema = LedgerSchema::bringUpToDate(*m_parts.connection, m_parts.schemaParts);
    if (const QString notice = m_schema.message(); !notice.isEmpty())
        statusBar()->showMessage(notice);
    // Read side by side, on the file on two connections.
    Dataset::runTogether({{m_parts.incomeList, Statement::AllIncome}, {m_parts.expenseList, Statement::AllExpense}});
    new ForeignObjectsNotice(this, m_parts.connection);
    // Reads the file path for its label at once, so it can only be made after the connection has
    // been opened.
    m_ledgerFileActions = new LedgerFileActions(m_parts, options.startProgram);
    // Undo, redo and the recycle bin; the pages follow what they write, and
    // on a shared ledger what other computers write.
    new LiveRefresh(m_parts, this);
    // Stored in the parts as well, because the category and account actions below are handed this
    // menu.
    m_parts.editMenu = (new EditMenu(m_parts))->menu();
    new CategoryActions(m_parts, m_parts.editMenu, m_statisticsMenu, this);
    // The function captures this window, so the destructor has to take it back.
    ErrorReport::setReopener([this] { reopenLedger(); });
    JetImportFlow::addMenuItem(m_parts);
    // Before the import, which maps statements' payment texts to accounts.
    m_accountActions = new AccountActions(m_parts, m_parts.editMenu, options.today);
    m_parts.accounts = m_accountActions->book();
    // After the accounts, whose changes the search follows.
    new SearchActions(m_parts, options.today);
    m_incomeAccount = new AccountField(m_parts.incomePage, m_parts.incomeList, QStringLiteral("gain"), m_parts.accounts,
                                       m_parts.schema);
    m_expenseAccount = new AccountField(m_parts.expensePage, m_parts.expenseList, QStringLiteral("expen"),
                                        m_parts.accounts, m_parts.schema);
    m_parts.chartsPage->chartTabs()->addTab(new BalanceChart(m_parts.accounts, options.today(), m_parts.schema),
                                            QStringLiteral("账户余额"));
    // Keeps its own copy of the parts, so whatever it needs, such as the accounts, must be in
    // m_parts by now; a field set later would not reach it.
    m_transferActions = new TransferActions(m_parts, options.statementReading);
    SharedLedgerActions::addMenuItems(m_parts);
    PhoneActions::addMenuItem(m_parts);
    // The time read before the day: at midnight the pair is at worst the
    // new day's last moment, never the old day's first.
    new PlanningActions(
        m_parts, m_statisticsMenu, options.now ? options.now : [today = options.today] {
            const QTime time = QTime::currentTime();
            return QDateTime(today(), time);
        });
    // A ledger on a server follows other computers' changes; it is no file
    // to show, and the server's own tools back it up.
    if (m_parts.connection->isServer()) {
        new ServerStatus(m_parts.connection, statusBar(), this);
        BackupService::addServerItems(m_parts.fileMenu);
        // A QMenu does not show its actions' tooltips by default; without this the reason for the
        // disabled item below would stay hidden.
        m_parts.fileMenu->setToolTipsVisible(true);
        QAction *show = m_ledgerFileActions->showAction();
        show->setEnabled(false);
        show->setToolTip(QStringLiteral("这一项只能用于本机的账本文件，服务器上的共享账本不能使用。"));
    }
}

// The reopener goes first, since it captures this window and must not be called once the window is
// being destroyed. Child objects are deleted only after this body has run, so the connection and
// datasets are still there for the closing.
MainWindow::~MainWindow()
{
    ErrorReport::setReopener({});
    LedgerReopen::close(m_parts);
}

// Installed as ErrorReport's reopener. It works on the same m_parts, so the pages and features
// keep their pointers to the connection and the lists.
void MainWindow::reopenLedger()
{
    LedgerReopen::close(m_parts);
    LedgerReopen::open(m_parts, LedgerReopen::Lists::Whole);
}

// Fills m_parts.fileMenu and m_statisticsMenu, which later steps of the constructor extend. It
// uses m_images and the charts page, so both must exist already.
void MainWindow::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    m_parts.fileMenu = bar->addMenu(QStringLiteral("文件(&F)"));
    m_parts.fileMenu->setObjectName(QStringLiteral("FileMenu"));

    m_entryMenu = bar->addMenu(QStringLiteral("录入(&L)"));
    m_entryMenu->setObjectName(QStringLiteral("N1"));
    m_incomeAction = m_entryMenu->addAction(m_images->icon(ImageList::Income), QStringLiteral("进帐纪录"));
    m_incomeAction->setObjectName(QStringLiteral("N3"));
    m_expenseAction = m_entryMenu->addAction(m_images->icon(ImageList::Expense), QStringLiteral("消费纪录"));
    m_expenseAction->setObjectName(QStringLiteral("N2"));
    // Both lists back from a month to every entry, as each page's 全部 does.
    QAction *showAll = m_entryMenu->addAction(QStringLiteral("全部记录"));
    showAll->setObjectName(QStringLiteral("ShowAllAction"));
    showAll->setToolTip(QStringLiteral("收入和消费两页都列出全部记录"));
    // Each page has a guard of its own, so an error in the income list is dealt with before the
    // expense list gets its turn.
    connect(showAll, &QAction::triggered, this, [this] {
        for (LedgerPage *page : {m_parts.incomePage, m_parts.expensePage})
            ErrorReport::guard([page] { page->showAll(); });
    });
    QAction *entrySeparator = m_entryMenu->addSeparator();
    entrySeparator->setObjectName(QStringLiteral("N8"));
    m_quitAction = m_entryMenu->addAction(QStringLiteral("退出"));
    m_quitAction->setObjectName(QStringLiteral("N9"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setToolTip(QStringLiteral("退出（Ctrl+Q）"));

    m_statisticsMenu = bar->addMenu(QStringLiteral("统计(&S)"));
    m_statisticsMenu->setObjectName(QStringLiteral("N4"));
    m_statisticsAction = m_statisticsMenu->addAction(m_images->icon(ImageList::Statistics), QStringLiteral("综合统计"));
    m_statisticsAction->setObjectName(QStringLiteral("N5"));
    QAction *charts =
        m_statisticsMenu->addAction(QIcon(QStringLiteral(":/pictures/charts.png")), QStringLiteral("图表"));
    charts->setObjectName(QStringLiteral("showCharts"));
    connect(charts, &QAction::triggered, this, [this] { m_parts.pages->setCurrentWidget(m_parts.chartsPage); });
    // These are the charts page's own actions, not copies: a change to their text or enabled state
    // shows here as well.
    m_statisticsMenu->addAction(m_parts.chartsPage->printAction());
    m_statisticsMenu->addAction(m_parts.chartsPage->savePdfAction());

    QMenu *aboutMenu = bar->addMenu(QStringLiteral("关于(&A)"));
    aboutMenu->setObjectName(QStringLiteral("N6"));
    m_aboutAction = aboutMenu->addAction(QStringLiteral("关于Tindrel"));
    m_aboutAction->setObjectName(QStringLiteral("N7"));

    connect(m_incomeAction, &QAction::triggered, this, &MainWindow::showIncomePage);
    connect(m_expenseAction, &QAction::triggered, this, &MainWindow::showExpensePage);
    connect(m_quitAction, &QAction::triggered, this, &MainWindow::quit);
    connect(m_statisticsAction, &QAction::triggered, this, &MainWindow::showStatisticsPage);
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::showAbout);

    // F10 opens the first menu, as on other desktops.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // value(0) gives a null action for an empty bar, where indexing would fail. With the bar as
    // context, the connection ends when the bar is destroyed.
    connect(menuKey, &QShortcut::activated, bar, [bar] { bar->setActiveAction(bar->actions().value(0)); });
}

// A window gets show events again, for example after being hidden. The flag limits the filling to
// the first one, so that a year or month the user has chosen since is not overwritten.
void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fillDateFields();
    }
}

// Goes through the income page, then the expense page, and closes only if neither stops it.
// Answers take effect at once: if the user saves the income entry and then cancels at the expense
// page, the window stays open but the income entry remains saved.
void MainWindow::closeEvent(QCloseEvent *event)
{
    for (LedgerPage *page : {m_parts.incomePage, m_parts.expensePage}) {
        if (!page->hasPendingEntry()) {
            // An insert nobody typed into goes without a question.
            page->discardPendingEntry();
            continue;
        }
        // Brings the page forward before asking, so that the user can see the entry in question;
        // it also stays in front if the closing is called off.
        m_parts.pages->setCurrentWidget(page);
        const QString question = QStringLiteral("“%1”页上有一条记录正在添加或修改，还没有保存。\n要保存这条记录吗？")
                                     .arg(page->design().pageTitle);
        switch (Confirmation::askSave(this, question)) {
        case Confirmation::SaveAnswer::Save:
            // A save that fails makes guard return false. The window then stays open with the
            // entry still pending, rather than closing and losing it.
            if (!ErrorReport::guard([page] { page->savePendingEntry(); })) {
                event->ignore();
                return;
            }
            break;
        case Confirmation::SaveAnswer::Discard: page->discardPendingEntry(); break;
        // Returns from the whole handler, so the other page is not asked about and the base class
        // does not accept the event.
        case Confirmation::SaveAnswer::Cancel: event->ignore(); return;
        }
    }
    QMainWindow::closeEvent(event);
}

// Called on the first show only. The numbers carry no leading zero, so March is looked up as "3".
// The ledger pages' years are plain text fields, while the other fields are boxes with a list and
// go through showInField.
void MainWindow::fillDateFields()
{
    auto year = [this] { return QString::number(m_options.today().year()); };
    auto month = [this] { return QString::number(m_options.today().month()); };
    m_parts.incomePage->yearField()->setText(year());
    m_parts.expensePage->yearField()->setText(year());
    showInField(m_parts.statisticsPage->monthYearField(), year());
    showInField(m_parts.statisticsPage->monthField(), month());
    showInField(m_parts.incomePage->monthField(), month());
    showInField(m_parts.expensePage->monthField(), month());
    showInField(m_parts.statisticsPage->yearField(), year());
}

void MainWindow::showIncomePage() { m_parts.pages->setCurrentWidget(m_parts.incomePage); }
void MainWindow::showExpensePage() { m_parts.pages->setCurrentWidget(m_parts.expensePage); }
void MainWindow::showStatisticsPage() { m_parts.pages->setCurrentWidget(m_parts.statisticsPage); }

void MainWindow::showAbout()
{
    if (!m_about)
        return;
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

// Takes the same way as the window's close button, so closeEvent still asks about unsaved entries
// and the user can cancel.
void MainWindow::quit() { close(); }

// Fills the page's own year and month fields first, because showMonth takes no arguments; the
// fields then also name the month that is listed. Bringing the page forward before the reading
// means that an error appears over the page it concerns.
void MainWindow::showLedgerMonth(bool income, int year, int month)
{
    LedgerPage *page = income ? m_parts.incomePage : m_parts.expensePage;
    page->yearField()->setText(QString::number(year));
    page->monthField()->setCurrentText(QString::number(month));
    m_parts.pages->setCurrentWidget(page);
    income ? showIncomeMonth() : showExpenseMonth();
}

// Serves both the page's filter button and showLedgerMonth. The guard belongs here, so that an
// error is handled before it can leave the slot and pass into Qt's event handling.
void MainWindow::showIncomeMonth()
{
    ErrorReport::guard([this] { m_parts.incomePage->showMonth(); });
}

void MainWindow::showExpenseMonth()
{
    ErrorReport::guard([this] { m_parts.expensePage->showMonth(); });
}

// The three statistics slots differ only in the totals they ask for; the page itself holds the
// fields for the month and the year, so nothing is passed on.
void MainWindow::overallStatistics()
{
    ErrorReport::guard([this] { m_parts.statisticsPage->overallTotals(); });
}

void MainWindow::monthStatistics()
{
    ErrorReport::guard([this] { m_parts.statisticsPage->monthTotals(); });
}

void MainWindow::yearStatistics()
{
    ErrorReport::guard([this] { m_parts.statisticsPage->yearTotals(); });
}
