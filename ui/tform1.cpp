/*
 * Builds the main window around one ledger connection and three datasets: one feeds the income
 * page, one the expense page, and the third runs the sums of the statistics page. The constructor
 * creates these parts from the bottom up, wires menu and buttons, then opens the ledger and fills
 * both lists; a throw there reaches the caller. Button slots go through ErrorReport::guard into
 * the page that does the work, while the page items of the menu just switch tabs. Closing first
 * settles entries still pending on the two ledger pages, and the destructor closes the datasets
 * before their connection.
 */
#include "tform1.h"

#include "confirmation.h"
#include "dataset.h"
#include "datasource.h"
#include "errorreport.h"
#include "imagelist.h"
#include "ledgerconnection.h"
#include "ledgerpage.h"
#include "statements.h"
#include "statisticspage.h"
#include "tform2.h"
#include "windowfont.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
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

// QTabWidget::setTabBar is protected, hence this subclass; Qt wants the bar in place before the
// first tab is added.
class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget *parent)
        : QTabWidget(parent)
    {
        setTabBar(new TabBar(this));
    }
};


} // namespace

TForm1::TForm1(const Options &options, QWidget *parent)
    : QMainWindow(parent), m_options(options)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Varnelo ----Quenmar荣誉出品"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/ledgora.png")));
    setFont(windowFont(13));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    resize(857, 529);
    // Needs the size set just above: rect().center() is (428, 264) for 857 by 529, so on a screen
    // with 1920 by 1040 free pixels, centre (959, 519), the window lands at (531, 255).
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // These objects get the window as parent, so a throw further down, which skips ~TForm1, still
    // lets the base class delete them.
    ADOConnection1 = new LedgerConnection(this);
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    ADOConnection1->setDatabaseName(options.databaseName);
    ADOQuery1 = new Dataset(ADOConnection1, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2 = new Dataset(ADOConnection1, this);
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));
    ADOQuery3 = new Dataset(ADOConnection1, this);
    ADOQuery3->setObjectName(QStringLiteral("ADOQuery3"));
    DataSource1 = new DataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataset(ADOQuery1);
    DataSource2 = new DataSource(this);
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    DataSource2->setDataset(ADOQuery2);
    ImageList1 = new ImageList(this);
    ImageList1->setObjectName(QStringLiteral("ImageList1"));

    RzPageControl1 = new PageControl(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setIconSize(QSize(16, 16));
    // The numbers cross over: income is TabSheet2 on DataSource1 and ADOQuery1, expense is
    // TabSheet1 on DataSource2 and ADOQuery2.
    TabSheet2 = new LedgerPage(LedgerPageDesign::income(), DataSource1, ImageList1, RzPageControl1);
    TabSheet1 = new LedgerPage(LedgerPageDesign::expense(), DataSource2, ImageList1, RzPageControl1);
    TabSheet3 = new StatisticsPage(ADOQuery3, RzPageControl1);
    RzPageControl1->addTab(TabSheet2, ImageList1->icon(ImageList::Income), QStringLiteral("收入进帐"));
    RzPageControl1->addTab(TabSheet1, ImageList1->icon(ImageList::Expense), QStringLiteral("消费记账"));
    RzPageControl1->addTab(TabSheet3, ImageList1->icon(ImageList::Statistics), QStringLiteral("综合统计"));
    RzPageControl1->setCurrentWidget(TabSheet2);
    setCentralWidget(RzPageControl1);

    buildMenu();
    connect(TabSheet2->filterButton(), &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(TabSheet1->filterButton(), &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(TabSheet3->overallButton(), &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(TabSheet3->monthButton(), &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(TabSheet3->yearButton(), &QPushButton::clicked, this, &TForm1::Button2Click);

    // Both lists are filled before anything is shown; a failure here ends
    // the program with the error's message.
    ADOConnection1->open();
    ADOQuery1->run(Statement::AllIncome);
    ADOQuery2->run(Statement::AllExpense);
}

// The child objects are deleted only after this body, by the base class, so pages, datasets and
// connection still exist while the closing runs.
TForm1::~TForm1()
{
    ADOQuery1->close();
    ADOQuery2->close();
    ADOQuery3->close();
    ADOConnection1->close();
}

void TForm1::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    N1 = bar->addMenu(QStringLiteral("录入"));
    N1->setObjectName(QStringLiteral("N1"));
    N3 = N1->addAction(ImageList1->icon(ImageList::Income), QStringLiteral("进帐纪录"));
    N3->setObjectName(QStringLiteral("N3"));
    N2 = N1->addAction(ImageList1->icon(ImageList::Expense), QStringLiteral("消费纪录"));
    N2->setObjectName(QStringLiteral("N2"));
    N8 = N1->addSeparator();
    N8->setObjectName(QStringLiteral("N8"));
    N9 = N1->addAction(QStringLiteral("退出"));
    N9->setObjectName(QStringLiteral("N9"));

    N4 = bar->addMenu(QStringLiteral("统计"));
    N4->setObjectName(QStringLiteral("N4"));
    N5 = N4->addAction(ImageList1->icon(ImageList::Statistics), QStringLiteral("综合统计"));
    N5->setObjectName(QStringLiteral("N5"));

    N6 = bar->addMenu(QStringLiteral("关于"));
    N6->setObjectName(QStringLiteral("N6"));
    N7 = N6->addAction(QStringLiteral("关于Tindrel"));
    N7->setObjectName(QStringLiteral("N7"));

    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N9, &QAction::triggered, this, &TForm1::N9Click);
    connect(N5, &QAction::triggered, this, &TForm1::N5Click);
    connect(N7, &QAction::triggered, this, &TForm1::N7Click);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event again when the window reappears, for instance after being minimised;
    // the flag keeps later ones from overwriting a year or month the user has chosen.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Works through the income page and then the expense page; the base class gets the event only when
// both are settled, and an ignored event keeps the window open.
void TForm1::closeEvent(QCloseEvent *event)
{
    for (LedgerPage *page : {TabSheet2, TabSheet1}) {
        if (!page->hasPendingEntry()) {
            // An insert nobody typed into goes without a question.
            page->discardPendingEntry();
            continue;
        }
        // Brings the page to the front so that the user sees the entry the question is about.
        RzPageControl1->setCurrentWidget(page);
        const QString question =
            QStringLiteral("“%1”页上有一条记录正在添加或修改，还没有保存。\n要保存这条记录吗？").arg(page->design().pageTitle);
        switch (Confirmation::askSave(this, question)) {
        case Confirmation::SaveAnswer::Save:
            // A failed save makes guard return false; stopping here keeps the unsaved entry from
            // being lost with the window.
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

void TForm1::FormShow()
{
    // On 5 March 2024 the year fields get "2024" and the month fields "3", without a leading zero.
    auto year = [this] { return QString::number(m_options.today().year()); };
    auto month = [this] { return QString::number(m_options.today().month()); };
    TabSheet2->yearField()->setText(year());
    TabSheet1->yearField()->setText(year());
    TabSheet3->monthYearField()->setCurrentText(year());
    TabSheet3->monthField()->setCurrentText(month());
    TabSheet2->monthField()->setCurrentText(month());
    TabSheet1->monthField()->setCurrentText(month());
    TabSheet3->yearField()->setCurrentText(year());
}

void TForm1::N3Click() { RzPageControl1->setCurrentWidget(TabSheet2); }
void TForm1::N2Click() { RzPageControl1->setCurrentWidget(TabSheet1); }
void TForm1::N5Click() { RzPageControl1->setCurrentWidget(TabSheet3); }

// Without a window set through setAboutWindow the item does nothing. An About window that is
// already open but covered is brought forward by raise and activateWindow.
void TForm1::N7Click()
{
    if (!m_form2)
        return;
    m_form2->show();
    m_form2->raise();
    m_form2->activateWindow();
}

// Goes through close(), so closeEvent asks about pending entries just as it does for the window's
// own close button.
void TForm1::N9Click() { close(); }

// An exception must not leave a slot into Qt's event handling, so this slot and the button slots
// below do their work inside guard.
void TForm1::Button5Click()
{
    ErrorReport::guard([this] { TabSheet2->showMonth(); });
}

void TForm1::Button4Click()
{
    ErrorReport::guard([this] { TabSheet1->showMonth(); });
}

void TForm1::Button3Click()
{
    ErrorReport::guard([this] { TabSheet3->overallTotals(); });
}

void TForm1::Button1Click()
{
    ErrorReport::guard([this] { TabSheet3->monthTotals(); });
}

void TForm1::Button2Click()
{
    ErrorReport::guard([this] { TabSheet3->yearTotals(); });
}
