/*
 * Builds a page of three group boxes stacked from top to bottom, for all entries, one month and
 * one year, each with its own button. The month and year boxes also get editable fields for the
 * period. The constructor places everything by fixed geometry, and the header's accessors hand out
 * the fields and buttons it made.
 */
#include "statisticspage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

namespace {
// Only suggestions: yearBox() makes its field editable, so a year that is not listed can be typed.
const char *const YearList[] = {"2005", "2006", "2007", "2008", "2009", "2010", "2011", "2015", "2016"};

QComboBox *yearBox(QWidget *parent, const QString &name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    for (const char *y : YearList)
        box->addItem(QString::fromLatin1(y));
    box->setGeometry(72, 28, 73, 21);
    return box;
}
} // namespace

StatisticsPage::StatisticsPage(Dataset *statistics, QWidget *parent)
    : QWidget(parent), m_statistics(statistics)
{
    setObjectName(QStringLiteral("TabSheet3"));
    QGroupBox *overall = addBox(QStringLiteral("RzGroupBox6"), QStringLiteral("总账统计"), 0);
    QGroupBox *month = addBox(QStringLiteral("RzGroupBox7"), QStringLiteral("月统计"), 150);
    QGroupBox *year = addBox(QStringLiteral("RzGroupBox5"), QStringLiteral("年统计"), 300);

    m_monthYear = yearBox(month, QStringLiteral("ComboBox1"));
    m_month = new QComboBox(month);
    m_month->setObjectName(QStringLiteral("ComboBox2"));
    m_month->setEditable(true);
    // The months are offered without a leading zero, "1" to "12".
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(QString::number(m));
    m_month->setGeometry(176, 28, 49, 21);

    m_year = yearBox(year, QStringLiteral("ComboBox3"));

    m_overallButton = new QPushButton(QStringLiteral("开始计算"), overall);
    m_overallButton->setObjectName(QStringLiteral("Button3"));
    m_overallButton->setGeometry(296, 26, 75, 25);
    m_monthButton = new QPushButton(QStringLiteral("确定"), month);
    m_monthButton->setObjectName(QStringLiteral("Button1"));
    m_monthButton->setGeometry(296, 26, 75, 25);
    m_yearButton = new QPushButton(QStringLiteral("确定"), year);
    m_yearButton->setObjectName(QStringLiteral("Button2"));
    m_yearButton->setGeometry(296, 26, 75, 25);
}

void StatisticsPage::overallTotals() {}
void StatisticsPage::monthTotals() {}
void StatisticsPage::yearTotals() {}

// Makes a box 150 high at `top`, so boxes at 0, 150 and 300 join without a gap. width() is read
// once, while the page is being built.
QGroupBox *StatisticsPage::addBox(const QString &name, const QString &caption, int top)
{
    auto *box = new QGroupBox(caption, this);
    box->setObjectName(name);
    box->setGeometry(0, top, width(), 150);
    return box;
}
