/*
 * Builds a ledger page for income or for expense from the same code, with the differences held in
 * a LedgerPageDesign. The constructor puts an entry box above a list box in a splitter and gives
 * the controls their object names from the design. showMonth() later passes the texts of the year
 * and month fields as parameters to the design's statement and opens the data source's dataset
 * with it.
 */
#include "ledgerpage.h"

#include "dataset.h"
#include "datasource.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

LedgerPageDesign LedgerPageDesign::income()
{
    LedgerPageDesign d;
    d.pageName = QStringLiteral("TabSheet2");
    d.entryBoxName = QStringLiteral("RzGroupBox1");
    d.entryBoxCaption = QStringLiteral("录入进帐项目");
    d.listBoxName = QStringLiteral("RzGroupBox2");
    d.listBoxCaption = QStringLiteral("收入明细表");
    d.splitterName = QStringLiteral("Splitter1");
    d.filterButtonName = QStringLiteral("Button5");
    d.filterButtonSize = QSize(81, 25);
    d.yearFieldName = QStringLiteral("Edit1");
    d.yearFieldPos = QPoint(103, 156);
    d.monthFieldName = QStringLiteral("ComboBox5");
    d.yearLabelPos = QPoint(151, 160);
    d.filterStatement = Statement::IncomeOfMonth;
    return d;
}

// Positions are kept per page because they differ slightly: here the button takes x = 16 to 90 and
// the year field starts at 104, while on the income page the wider button reaches 96 and the field
// starts at 103.
LedgerPageDesign LedgerPageDesign::expense()
{
    LedgerPageDesign d;
    d.pageName = QStringLiteral("TabSheet1");
    d.entryBoxName = QStringLiteral("RzGroupBox3");
    d.entryBoxCaption = QStringLiteral("录入消费项目");
    d.listBoxName = QStringLiteral("RzGroupBox4");
    d.listBoxCaption = QStringLiteral("消费明细表");
    d.splitterName = QStringLiteral("Splitter2");
    d.filterButtonName = QStringLiteral("Button4");
    d.filterButtonSize = QSize(75, 25);
    d.yearFieldName = QStringLiteral("Edit3");
    d.yearFieldPos = QPoint(104, 156);
    d.monthFieldName = QStringLiteral("ComboBox4");
    d.yearLabelPos = QPoint(152, 160);
    d.filterStatement = Statement::ExpenseOfMonth;
    return d;
}

LedgerPage::LedgerPage(const LedgerPageDesign &design, DataSource *dataSource, ImageList *, QWidget *parent)
    : QWidget(parent), m_design(design), m_dataSource(dataSource)
{
    setObjectName(design.pageName);

    // A group box created with the splitter as parent becomes its next pane, so creation order
    // puts the entry box at index 0 and the list box at index 1, the one given the stretch below.
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(design.splitterName);
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);

    m_entryBox = new QGroupBox(design.entryBoxCaption, splitter);
    m_entryBox->setObjectName(design.entryBoxName);
    m_entryBox->setMinimumHeight(193);

    m_filterButton = new QPushButton(QStringLiteral("显示"), m_entryBox);
    m_filterButton->setObjectName(design.filterButtonName);
    m_filterButton->setGeometry(QRect(QPoint(16, 154), design.filterButtonSize));

    m_yearField = new QLineEdit(m_entryBox);
    m_yearField->setObjectName(design.yearFieldName);
    m_yearField->setGeometry(QRect(design.yearFieldPos, QSize(41, 21)));

    auto *yearLabel = new QLabel(QStringLiteral("年"), m_entryBox);
    yearLabel->move(design.yearLabelPos);

    m_monthField = new QComboBox(m_entryBox);
    m_monthField->setObjectName(design.monthFieldName);
    m_monthField->setEditable(true);
    for (int m = 1; m <= 12; ++m)
        m_monthField->addItem(QString::number(m));
    m_monthField->setGeometry(QRect(QPoint(172, 156), QSize(37, 21)));

    auto *monthLabel = new QLabel(QStringLiteral("月"), m_entryBox);
    monthLabel->move(216, 160);

    m_listBox = new QGroupBox(design.listBoxCaption, splitter);
    m_listBox->setObjectName(design.listBoxName);
    splitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

// Needs a dataset on the data source. The dataset is closed and its SQL cleared before the new
// statement goes in, and b and c are set before open() runs it. The field texts are passed on
// without a check.
void LedgerPage::showMonth()
{
    Dataset *dataset = m_dataSource->dataset();
    dataset->close();
    dataset->clearSql();
    dataset->addSql(Statements::text(m_design.filterStatement));
    dataset->setParameter(QStringLiteral("b"), m_yearField->text());
    dataset->setParameter(QStringLiteral("c"), m_monthField->currentText());
    dataset->open();
}
