#include "statisticspage.h"

#include "store/dataset/dataset.h"
#include "store/dataset/monthsums.h"
#include "store/values/ledgererror.h"
#include "store/values/numbertext.h"
#include "store/values/parameter.h"
#include "ui/common/namedcombobox.h"
#include "ui/common/spokenname.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

constexpr int BoxHeight = 150;
// Beside panels the boxes keep this width, room for their controls, their
// results and a short note; a wider page gives the panels the rest.
constexpr int BoxWidth = 460;
constexpr int PanelGap = 6;
// A note of entries left out widens the boxes to show it whole, as long as
// the panels keep this much.
constexpr int PanelLeast = 320;
constexpr QSize ButtonSize(75, 25);

const char *const YearList[] = {"2005", "2006", "2007", "2008", "2009", "2010", "2011", "2015", "2016"};

// The width of a text in the font the page was laid out in: "宋体" at 13
// pixels, where every Chinese character is 13 wide and every ASCII one 7.
int designWidth(const QString &text)
{
    int width = 0;
    for (QChar c : text)
        width += c.unicode() < 0x80 ? 7 : 13;
    return width;
}

// A label as large as its text, which fits itself again whenever its font
// changes (the window font arrives once the page is in its window). It keeps its left end where it was put, or,
// for a caption in front of a result, its right end, so that the captions of
// a box end in one column whatever the font's widths and never cover the
// result that follows.
class FittedLabel : public QLabel {
public:
    FittedLabel(const QString &text, QWidget *box, QPoint at, bool rightAnchored, bool bold)
        : QLabel(text, box), m_right(rightAnchored ? at.x() + designWidth(text) : -1)
    {
        // Results and captions are never markup.
        setTextFormat(Qt::PlainText);
        move(at);
        if (bold) {
            // Only the weight is set, so the label keeps the window's family
            // and size whenever the window font is set or changed.
            QFont font;
            font.setBold(true);
            setFont(font);
        }
        fit();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fit();
    }

private:
    void fit()
    {
        resize(sizeHint());
        if (m_right >= 0)
            move(m_right - width(), y());
    }

    int m_right;
};

QLabel *addLabel(QWidget *box, const char *name, const QString &text, int left, int top)
{
    auto *label = new FittedLabel(text, box, QPoint(left, top), false, false);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLabel *addCaption(QWidget *box, const char *name, const QString &text, int left, int top, bool bold = false)
{
    auto *label = new FittedLabel(text, box, QPoint(left, top), true, bold);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A result label: empty until its button is pressed, then as wide as its text.
QLabel *addResult(QWidget *box, const char *name, int left, int top, bool bold = false)
{
    auto *label = new FittedLabel(QString(), box, QPoint(left, top), false, bold);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The caption a result is read with, kept on the result label.
const char *const CaptionProperty = "ledgoraCaption";

// A screen reader reads a result with its caption, "盈余: -80"; an empty
// result by its caption alone.
void nameResult(QLabel *result)
{
    const QString caption = result->property(CaptionProperty).toString();
    result->setAccessibleName(result->text().isEmpty() ? SpokenName::fromCaption(caption)
                                                       : caption + QLatin1Char(' ') + result->text());
}

// A caption and the result it stands before, made in that order so that
// the accessible tree reads each caption right before its value.
QLabel *addCaptioned(QWidget *box, const char *captionName, const QString &caption, QPoint captionAt,
                     const char *resultName, QPoint resultAt, bool bold = false)
{
    QLabel *label = addCaption(box, captionName, caption, captionAt.x(), captionAt.y(), bold);
    QLabel *result = addResult(box, resultName, resultAt.x(), resultAt.y(), bold);
    label->setBuddy(result);
    result->setProperty(CaptionProperty, caption);
    nameResult(result);
    return result;
}

// Results are anchored at their left end.
void showText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->resize(label->sizeHint());
    nameResult(label);
}

// Beside a result: the note on the entries its sum had to leave out.
QLabel *noteOf(const QLabel *result)
{
    return result->parentWidget()->findChild<QLabel *>(result->objectName() + QStringLiteral("Note"),
                                                       Qt::FindDirectChildrenOnly);
}

// Shows `words` in brackets beside the result, or no note when it is empty.
// A screen reader hears the words as the result's description (they stand
// alone, away from the screen), and the note, heard by its own text, is a
// label of the result.
void showNote(QLabel *result, const QString &words)
{
    QLabel *note = noteOf(result);
    note->setText(words.isEmpty() ? QString() : QStringLiteral("（%1）").arg(words));
    note->resize(note->sizeHint());
    note->move(result->geometry().right() + 7, result->y());
    note->setVisible(!words.isEmpty());
    // Where the boxes cannot grow wide enough the note is cut off: its
    // words stay at hand.
    note->setToolTip(words);
    result->setAccessibleDescription(words);
}

// How many entries a sum left out: those whose amount or (for a month or a
// year) date cannot be read.
long long leftOut(const ScanCounts &scan) { return scan.unreadableAmounts + scan.unreadableDates; }

// "不含 3 条无法识别的记录：金额 2 条、日期 1 条，已在“收入进帐”页的列表中标红"
QString unreadableNote(const ScanCounts &scan, const QString &page)
{
    const long long a = scan.unreadableAmounts;
    const long long d = scan.unreadableDates;
    if (a == 0 && d == 0)
        return QString();
    QString what;
    if (a > 0 && d > 0)
        what = QStringLiteral("%1 条无法识别的记录：金额 %2 条、日期 %3 条").arg(a + d).arg(a).arg(d);
    else if (a > 0)
        what = QStringLiteral("%1 条金额无法识别的记录").arg(a);
    else
        what = QStringLiteral("%1 条日期无法识别的记录").arg(d);
    return QStringLiteral("不含 %1，已在“%2”页的列表中标红").arg(what, page);
}

// "盈余没有算入 2 条无法识别的记录：收入 1 条、支出 1 条"
QString surplusNote(long long income, long long expense)
{
    if (income == 0 && expense == 0)
        return QString();
    QStringList sides;
    if (income > 0)
        sides << QStringLiteral("收入 %1 条").arg(income);
    if (expense > 0)
        sides << QStringLiteral("支出 %1 条").arg(expense);
    return QStringLiteral("盈余没有算入 %1 条无法识别的记录：%2")
        .arg(income + expense)
        .arg(sides.join(QStringLiteral("、")));
}

QPushButton *addButton(QWidget *box, const char *name, const QString &text)
{
    auto *button = new QPushButton(text, box);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(QRect(QPoint(296, 26), ButtonSize));
    // Enter presses the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

// A year or month field: the list offers the usual values, but any text may
// be typed; it is passed on unchanged.
QComboBox *addField(QWidget *box, const char *name, const QStringList &items, const QRect &geometry)
{
    auto *field = new NamedComboBox(box);
    field->setObjectName(QString::fromLatin1(name));
    field->setEditable(true);
    field->setInsertPolicy(QComboBox::NoInsert);
    field->addItems(items);
    field->setGeometry(geometry);
    return field;
}

QStringList yearList()
{
    QStringList years;
    for (const char *y : YearList)
        years << QString::fromLatin1(y);
    return years;
}

QStringList monthList()
{
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m);
    return months;
}

} // namespace

StatisticsPage::StatisticsPage(Dataset *statistics, QWidget *parent) : QWidget(parent), m_statistics(statistics)
{
    setObjectName(QStringLiteral("TabSheet3"));

    // Controls are made box by box in their tab order.
    QGroupBox *overall = addBox(QStringLiteral("RzGroupBox6"), QStringLiteral("总账统计"), 0);
    m_overallButton = addButton(overall, "Button3", QStringLiteral("开始计算"));
    m_overallIncome = addCaptioned(overall, "Label9", QStringLiteral("您自使用本软件以来,总共入账(收入):"), {51, 64},
                                   "l1", {294, 64});
    m_overallExpense = addCaptioned(overall, "Label10", QStringLiteral("总共出账(消费):"), {176, 92}, "l2", {294, 92});
    m_overallSurplus = addCaptioned(overall, "Label11", QStringLiteral("盈余:"), {239, 120}, "l3", {294, 120}, true);

    QGroupBox *month = addBox(QStringLiteral("RzGroupBox7"), QStringLiteral("月统计"), BoxHeight);
    addLabel(month, "Label12", QStringLiteral("察看"), 32, 32);
    m_monthYear = addField(month, "ComboBox1", yearList(), QRect(72, 28, 73, 21));
    QLabel *monthYearLabel = addLabel(month, "Label13", QStringLiteral("年"), 152, 32);
    m_month = addField(month, "ComboBox2", monthList(), QRect(176, 28, 49, 21));
    QLabel *monthLabel = addLabel(month, "Label14", QStringLiteral("月的记账"), 232, 32);
    m_monthButton = addButton(month, "Button1", QStringLiteral("确定"));
    // The fields go by the word after them. Each "确定" goes by its caption,
    // the word a user of voice control says, and its box's question is
    // its description.
    SpokenName::labelControl(monthYearLabel, m_monthYear);
    monthLabel->setBuddy(m_month);
    SpokenName::name(m_month, QStringLiteral("月"));
    m_monthButton->setAccessibleDescription(QStringLiteral("月统计：计算所选年月的收入、支出和盈余"));
    m_monthIncome = addCaptioned(month, "Label15", QStringLiteral("本月总共入账(收入):"), {155, 72}, "m1", {296, 72});
    m_monthExpense = addCaptioned(month, "Label16", QStringLiteral("总共出账(消费):"), {181, 100}, "m2", {296, 100});
    m_monthSurplus = addCaptioned(month, "Label17", QStringLiteral("盈余:"), {244, 128}, "m3", {296, 129}, true);

    QGroupBox *year = addBox(QStringLiteral("RzGroupBox5"), QStringLiteral("年统计"), 2 * BoxHeight);
    addLabel(year, "Label18", QStringLiteral("察看"), 32, 32);
    m_year = addField(year, "ComboBox3", yearList(), QRect(72, 28, 73, 21));
    QLabel *yearLabel = addLabel(year, "Label19", QStringLiteral("年"), 152, 32);
    addLabel(year, "Label20", QStringLiteral("的记账"), 168, 32);
    m_yearButton = addButton(year, "Button2", QStringLiteral("确定"));
    SpokenName::labelControl(yearLabel, m_year);
    m_yearButton->setAccessibleDescription(QStringLiteral("年统计：计算所选年份的收入、支出和盈余"));
    m_yearIncome = addCaptioned(year, "Label21", QStringLiteral("本年总共入账(收入):"), {155, 72}, "y1", {296, 72});
    m_yearExpense = addCaptioned(year, "Label22", QStringLiteral("总共出账(消费):"), {181, 100}, "y2", {296, 100});
    m_yearSurplus = addCaptioned(year, "Label23", QStringLiteral("盈余:"), {244, 128}, "y3", {296, 128}, true);

    // A note beside each result, shown only when its sum left entries out.
    for (QLabel *result : {m_overallIncome, m_overallExpense, m_overallSurplus, m_monthIncome, m_monthExpense,
                           m_monthSurplus, m_yearIncome, m_yearExpense, m_yearSurplus}) {
        QLabel *note = addResult(result->parentWidget(), "", 0, result->y());
        note->setObjectName(result->objectName() + QStringLiteral("Note"));
        note->setBuddy(result);
        note->hide();
    }

    setTabOrder(m_overallButton, m_monthYear);
    setTabOrder(m_monthYear, m_month);
    setTabOrder(m_month, m_monthButton);
    setTabOrder(m_monthButton, m_year);
    setTabOrder(m_year, m_yearButton);

    for (QComboBox *field : {m_monthYear, m_month, m_year})
        connect(field, &QComboBox::currentTextChanged, this, &StatisticsPage::periodsChanged);
}

namespace {

// A field's text as a number in [low, high], or 0.
int numberIn(const QComboBox *field, int low, int high)
{
    bool ok = false;
    const int value = field->currentText().trimmed().toInt(&ok);
    return ok && value >= low && value <= high ? value : 0;
}

} // namespace

int StatisticsPage::chosenMonthYear() const { return numberIn(m_monthYear, 1, 9999); }
int StatisticsPage::chosenMonth() const { return numberIn(m_month, 1, 12); }
int StatisticsPage::chosenYear() const { return numberIn(m_year, 1, 9999); }

void StatisticsPage::answerFrom(Dataset *incomeList, Dataset *expenseList)
{
    m_incomeList = incomeList;
    m_expenseList = expenseList;
}

StatisticsPage::Kept StatisticsPage::keptSums()
{
    Kept kept;
    if (!m_incomeList || !m_expenseList)
        return kept;
    kept.income = m_incomeList->monthSums();
    kept.expense = kept.income ? m_expenseList->monthSums() : nullptr;
    return kept;
}

namespace {

// What a sum statement's scan counts for one kept figure: the amounts it
// left out, and for a month or a year every date of the table year() could
// not read.
ScanCounts scanOf(const MonthSums::Sum &sum, long long unreadableDates)
{
    ScanCounts scan;
    scan.unreadableAmounts = sum.unreadable;
    scan.unreadableDates = unreadableDates;
    return scan;
}

} // namespace

void StatisticsPage::overallTotals()
{
    // Notes come and go with the figures, and the boxes fit them, however
    // the press ends.
    const auto fit = qScopeGuard([this] { placeBoxes(); });
    if (const Kept kept = keptSums()) {
        m_statistics->close();
        const MonthSums::Sum income = kept.income->total(), expense = kept.expense->total();
        const long long incomeLeftOut = showResult(m_overallIncome, income.value(), scanOf(income, 0), Income);
        const long long expenseLeftOut = showResult(m_overallExpense, expense.value(), scanOf(expense, 0), Expense);
        showSurplus(m_overallSurplus, m_overallIncome, m_overallExpense, incomeLeftOut, expenseLeftOut);
        return;
    }
    const long long income = showSum(m_overallIncome, Statement::IncomeTotal, "l1", {}, Income);
    const long long expense = showSum(m_overallExpense, Statement::ExpenseTotal, "l2", {}, Expense);
    showSurplus(m_overallSurplus, m_overallIncome, m_overallExpense, income, expense);
}

void StatisticsPage::monthTotals()
{
    // Notes come and go with the figures, and the boxes fit them, however
    // the press ends.
    const auto fit = qScopeGuard([this] { placeBoxes(); });
    if (const Kept kept = keptSums()) {
        m_statistics->close();
        // The texts are read as the income statement binds them (:a, :b),
        // and refused with its words; the expense statement's are the same.
        const std::int64_t year = parameterValue(QStringLiteral("a"), m_monthYear->currentText());
        const std::int64_t month = parameterValue(QStringLiteral("b"), m_month->currentText());
        const MonthSums::Sum income = kept.income->month(year, month);
        const MonthSums::Sum expense = kept.expense->month(year, month);
        const long long incomeLeftOut =
            showResult(m_monthIncome, income.value(), scanOf(income, kept.income->unreadableDates()), Income);
        const long long expenseLeftOut =
            showResult(m_monthExpense, expense.value(), scanOf(expense, kept.expense->unreadableDates()), Expense);
        showSurplus(m_monthSurplus, m_monthIncome, m_monthExpense, incomeLeftOut, expenseLeftOut);
        return;
    }
    const long long income =
        showSum(m_monthIncome, Statement::IncomeTotalOfMonth, "l1", {{"a", m_monthYear}, {"b", m_month}}, Income);
    const long long expense =
        showSum(m_monthExpense, Statement::ExpenseTotalOfMonth, "l2", {{"c", m_monthYear}, {"d", m_month}}, Expense);
    showSurplus(m_monthSurplus, m_monthIncome, m_monthExpense, income, expense);
}

void StatisticsPage::yearTotals()
{
    // Notes come and go with the figures, and the boxes fit them, however
    // the press ends.
    const auto fit = qScopeGuard([this] { placeBoxes(); });
    if (const Kept kept = keptSums()) {
        m_statistics->close();
        const std::int64_t year = parameterValue(QStringLiteral("a"), m_year->currentText());
        const MonthSums::Sum income = kept.income->year(year);
        const MonthSums::Sum expense = kept.expense->year(year);
        const long long incomeLeftOut =
            showResult(m_yearIncome, income.value(), scanOf(income, kept.income->unreadableDates()), Income);
        const long long expenseLeftOut =
            showResult(m_yearExpense, expense.value(), scanOf(expense, kept.expense->unreadableDates()), Expense);
        showSurplus(m_yearSurplus, m_yearIncome, m_yearExpense, incomeLeftOut, expenseLeftOut);
        return;
    }
    const long long income = showSum(m_yearIncome, Statement::IncomeTotalOfYear, "l1", {{"a", m_year}}, Income);
    const long long expense = showSum(m_yearExpense, Statement::ExpenseTotalOfYear, "l2", {{"c", m_year}}, Expense);
    showSurplus(m_yearSurplus, m_yearIncome, m_yearExpense, income, expense);
}

long long StatisticsPage::showSum(QLabel *label, Statement statement, const char *column, Bindings bindings, Side side)
{
    QList<QPair<QString, QString>> parameters;
    for (const auto &[name, field] : bindings)
        parameters.append({QString::fromLatin1(name), field->currentText()});
    m_statistics->run(statement, parameters);

    const int field = m_statistics->fieldIndex(QString::fromLatin1(column));
    if (field < 0 || m_statistics->recordCount() != 1)
        throw LedgerError(LedgerError::Kind::Database,
                          QStringLiteral("统计语句没有得到带“%1”一列的一行结果。").arg(QString::fromLatin1(column)));
    return showResult(label, m_statistics->value(0, field), m_statistics->connection()->lastScan(), side);
}

long long StatisticsPage::showResult(QLabel *label, const QVariant &sum, const ScanCounts &scan, Side side)
{
    // An empty sum means that no entry matched (rule NullAsZero); any other
    // sum is shown in the general number format.
    showText(label, sum.isNull() ? QStringLiteral("0") : NumberText::general(NumberText::read(sum.toString())));
    showNote(label, unreadableNote(scan, side == Income ? QStringLiteral("收入进帐") : QStringLiteral("消费记账")));
    return leftOut(scan);
}

void StatisticsPage::showSurplus(QLabel *label, const QLabel *income, const QLabel *expense, long long incomeLeftOut,
                                 long long expenseLeftOut)
{
    showText(label, NumberText::surplus(income->text(), expense->text()));
    showNote(label, surplusNote(incomeLeftOut, expenseLeftOut));
}

void StatisticsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBoxes();
}

namespace {
// Where a panel's tab stands among the others.
const char *const PlaceProperty = "ledgoraPanelPlace";
} // namespace

void StatisticsPage::addPanel(QWidget *panel, const QString &title, int place)
{
    if (!m_panels) {
        m_panels = new QTabWidget(this);
        m_panels->setObjectName(QStringLiteral("StatisticsPanels"));
        m_panels->setAccessibleName(tr("预算与分类"));
        m_panels->show();
        setTabOrder(m_yearButton, m_panels);
    }
    int at = 0;
    while (at < m_panels->count() && m_panels->widget(at)->property(PlaceProperty).toInt() <= place)
        ++at;
    panel->setProperty(PlaceProperty, place);
    m_panels->insertTab(at, panel, title);
    m_panels->setCurrentIndex(0);
    placeBoxes();
}

void StatisticsPage::placeBoxes()
{
    // Beside panels the boxes never shrink below their width, and grow for
    // the notes shown in them while the panels keep their least; the room
    // past that (and past two fifths of a wide page) is the panels'.
    int boxWidth = width();
    if (m_panels) {
        int wanted = std::max(BoxWidth, width() * 2 / 5);
        for (QGroupBox *box : m_boxes)
            for (const QLabel *label : box->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                if (!label->isHidden() && label->objectName().endsWith(QLatin1String("Note")))
                    wanted = std::max(wanted, label->geometry().right() + 8);
        boxWidth = std::clamp(wanted, BoxWidth, std::max(BoxWidth, width() - PanelGap - PanelLeast));
    }
    for (QGroupBox *box : m_boxes)
        box->resize(boxWidth, BoxHeight);
    if (m_panels)
        m_panels->setGeometry(boxWidth + PanelGap, 0, std::max(0, width() - boxWidth - PanelGap), height());
}

QGroupBox *StatisticsPage::addBox(const QString &name, const QString &caption, int top)
{
    auto *box = new QGroupBox(caption, this);
    box->setObjectName(name);
    box->setGeometry(0, top, m_panels ? BoxWidth : width(), BoxHeight);
    m_boxes[top / BoxHeight] = box;
    return box;
}
