/*
 * Builds a ledger page for income or expense from a LedgerPageDesign and keeps its list, title and
 * entry editors in step with one dataset. Editors, navigator and grid share the data source, so an
 * entry typed in the box and the row in the list are the same record. showMonth() and showAll()
 * settle an open entry, run a statement and record which month is listed; dataset signals then
 * lead to updateTitle(), which works the title out afresh from that record and the dataset's
 * state. The navigator's insert signal offers today's date, and the dataset's posted signal checks
 * that a date was given.
 */
#include "ledgerpage.h"

#include "listbox.h"
#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"
#include "store/sqlite/ledgerconnection.h"
#include "ui/common/errorreport.h"
#include "ui/common/namedcombobox.h"
#include "ui/common/spokenname.h"
#include "ui/editors/dbcalcedit.h"
#include "ui/editors/dbdateedit.h"
#include "ui/editors/dbmemo.h"
#include "ui/editors/dbnavigator.h"
#include "ui/editors/dbtextedit.h"
#include "ui/grid/dbgrid.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// The field strings are column names, looked up in the dataset and used by the grid, so they must
// match what the statements return. The tab order copies the control names set above it; moved
// further up, it would copy empty strings.
LedgerPageDesign LedgerPageDesign::income()
{
    LedgerPageDesign d;
    d.pageName = QStringLiteral("TabSheet2");
    d.pageTitle = QStringLiteral("收入进帐");
    d.entryBoxName = QStringLiteral("RzGroupBox1");
    d.entryBoxCaption = QStringLiteral("录入进帐项目");
    d.listBoxName = QStringLiteral("RzGroupBox2");
    d.listBoxCaption = QStringLiteral("收入明细表");
    d.splitterName = QStringLiteral("Splitter1");
    d.amountField = QStringLiteral("本次进帐");
    d.dateField = QStringLiteral("进帐时间");
    d.itemField = QStringLiteral("进帐人");
    d.remarkField = QStringLiteral("备注");
    d.amountEditName = QStringLiteral("cxDBCalcEdit1");
    d.dateEditName = QStringLiteral("cxDBDateEdit1");
    d.itemEditName = QStringLiteral("cxDBTextEdit1");
    d.remarkEditName = QStringLiteral("cxDBMemo1");
    d.dateLabelText = QStringLiteral("进帐时间:");
    d.itemLabelText = QStringLiteral("进帐项:");
    d.notePos = QPoint(368, 160);
    d.navigatorName = QStringLiteral("cxDBNavigator1");
    d.navigatorSize = QSize(178, 25);
    d.gridName = QStringLiteral("cxGrid1");
    d.gridViewName = QStringLiteral("cxGrid1DBTableView1");
    d.itemHeader = QStringLiteral("进帐项");
    d.itemWidth = 128;
    d.filterButtonName = QStringLiteral("Button5");
    d.filterButtonSize = QSize(81, 25);
    d.yearFieldName = QStringLiteral("Edit1");
    d.yearFieldPos = QPoint(103, 156);
    d.monthFieldName = QStringLiteral("ComboBox5");
    d.yearLabelPos = QPoint(151, 160);
    d.filterStatement = Statement::IncomeOfMonth;
    d.allStatement = Statement::AllIncome;
    d.allButtonName = QStringLiteral("allIncomeButton");
    // On the income page the date comes before the amount.
    d.tabOrder = {d.dateEditName,  d.amountEditName,   d.itemEditName,  d.remarkEditName,
                  d.navigatorName, d.filterButtonName, d.yearFieldName, d.monthFieldName};
    return d;
}

LedgerPageDesign LedgerPageDesign::expense()
{
    LedgerPageDesign d;
    d.pageName = QStringLiteral("TabSheet1");
    d.pageTitle = QStringLiteral("消费记账");
    d.entryBoxName = QStringLiteral("RzGroupBox3");
    d.entryBoxCaption = QStringLiteral("录入消费项目");
    d.listBoxName = QStringLiteral("RzGroupBox4");
    d.listBoxCaption = QStringLiteral("消费明细表");
    d.splitterName = QStringLiteral("Splitter2");
    d.amountField = QStringLiteral("消费金额");
    d.dateField = QStringLiteral("消费日期");
    d.itemField = QStringLiteral("消费者");
    d.remarkField = QStringLiteral("备注");
    d.amountEditName = QStringLiteral("cxDBCalcEdit2");
    d.dateEditName = QStringLiteral("cxDBDateEdit2");
    d.itemEditName = QStringLiteral("cxDBTextEdit2");
    d.remarkEditName = QStringLiteral("cxDBMemo2");
    d.dateLabelText = QStringLiteral("消费时间:");
    d.itemLabelText = QStringLiteral("消费项\uFF1A");
    d.notePos = QPoint(360, 160);
    d.navigatorName = QStringLiteral("cxDBNavigator2");
    d.navigatorSize = QSize(182, 25);
    d.gridName = QStringLiteral("cxGrid2");
    d.gridViewName = QStringLiteral("cxGridDBTableView1");
    d.itemHeader = QStringLiteral("消费项");
    d.itemWidth = 129;
    d.filterButtonName = QStringLiteral("Button4");
    d.filterButtonSize = QSize(75, 25);
    d.yearFieldName = QStringLiteral("Edit3");
    d.yearFieldPos = QPoint(104, 156);
    d.monthFieldName = QStringLiteral("ComboBox4");
    d.yearLabelPos = QPoint(152, 160);
    d.filterStatement = Statement::ExpenseOfMonth;
    d.allStatement = Statement::AllExpense;
    d.allButtonName = QStringLiteral("allExpenseButton");
    // Must stay after the names it copies. Its first name is also the control that offerToday()
    // focuses, so a new expense entry starts at the amount and a new income entry at the date.
    d.tabOrder = {d.amountEditName, d.dateEditName,     d.itemEditName,  d.remarkEditName,
                  d.navigatorName,  d.filterButtonName, d.yearFieldName, d.monthFieldName};
    return d;
}

QList<GridColumn> LedgerPageDesign::gridColumns() const
{
    auto column = [](const QString &field, const QString &header, int width, bool amount) {
        GridColumn c;
        c.field = field;
        c.header = header;
        c.width = width;
        c.amount = amount;
        return c;
    };
    // Amount, date and remark columns show their field name as header. The item column has a
    // header of its own: on the income page the field 进帐人 is shown as 进帐项, on the expense page 消费者
    // as 消费项.
    return {column(amountField, amountField, -1, true), column(itemField, itemHeader, itemWidth, false),
            column(dateField, dateField, -1, false), column(remarkField, remarkField, 500, false)};
}

namespace {

// The entry box has no layout, so adjustSize() must give the label the size of its text; otherwise
// it would keep a default size that has nothing to do with the text. The parent owns the label.
QLabel *addLabel(QWidget *parent, const char *name, const QString &text, QPoint at)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

// The dataset should be on the data source before the page is built: field kinds and signal
// connections are set up here only for a dataset that is already there. Controls are created
// before the tab order, and the grid before the first updateTitle(), because those steps use them.
LedgerPage::LedgerPage(const LedgerPageDesign &design, DataSource *dataSource, ImageList *images, QWidget *parent)
    : QWidget(parent), m_design(design), m_dataSource(dataSource)
{
    setObjectName(design.pageName);
    // The dataset reads what is typed into each column by its kind, for
    // the editors and the grid alike.
    if (Dataset *dataset = dataSource->dataset()) {
        dataset->setFieldKind(design.amountField, FieldKind::Amount);
        dataset->setFieldKind(design.dateField, FieldKind::Date);
        dataset->setFieldKind(design.itemField, FieldKind::Text);
        dataset->setFieldKind(design.remarkField, FieldKind::Memo);
        // While the list holds the whole table, the statistics page's
        // totals are its sums of these columns, and 显示 finds the month's
        // entries among its rows.
        dataset->keepTableAndMonth({design.allStatement, design.filterStatement, QStringLiteral("b"),
                                    QStringLiteral("c"), design.amountField, design.dateField});
    }

    // Panes are numbered in the order they are created with the splitter as parent: the entry box
    // is 0 and the list box 1, as the stretch factors and sizes below assume.
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(design.splitterName);
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);

    // The entry box: controls at their design positions.
    m_entryBox = new QGroupBox(design.entryBoxCaption, splitter);
    m_entryBox->setObjectName(design.entryBoxName);
    m_entryBox->setMinimumHeight(193);

    QLabel *amountLabel = addLabel(m_entryBox, "amountLabel", QStringLiteral("本次金额:"), QPoint(16, 24));
    QLabel *dateLabel = addLabel(m_entryBox, "dateLabel", design.dateLabelText, QPoint(16, 48));
    QLabel *itemLabel = addLabel(m_entryBox, "itemLabel", design.itemLabelText, QPoint(16, 72));
    QLabel *remarkLabel = addLabel(m_entryBox, "remarkLabel", QStringLiteral("备注:"), QPoint(16, 96));

    m_amountEdit = new DbCalcEdit(dataSource, design.amountField, m_entryBox);
    m_amountEdit->setObjectName(design.amountEditName);
    m_amountEdit->setGeometry(88, 20, 121, 21);
    m_dateEdit = new DbDateEdit(dataSource, design.dateField, m_entryBox);
    m_dateEdit->setObjectName(design.dateEditName);
    m_dateEdit->setGeometry(88, 45, 121, 21);
    m_itemEdit = new DbTextEdit(dataSource, design.itemField, m_entryBox);
    m_itemEdit->setObjectName(design.itemEditName);
    m_itemEdit->setGeometry(88, 70, 121, 21);
    m_remarkEdit = new DbMemo(dataSource, design.remarkField, m_entryBox);
    m_remarkEdit->setObjectName(design.remarkEditName);
    m_remarkEdit->setGeometry(88, 96, 705, 49);

    m_navigator = new DbNavigator(dataSource, images, m_entryBox);
    m_navigator->setObjectName(design.navigatorName);
    m_navigator->setGeometry(QRect(QPoint(608, 152), design.navigatorSize));

    m_filterButton = new QPushButton(QStringLiteral("显示"), m_entryBox);
    m_filterButton->setObjectName(design.filterButtonName);
    m_filterButton->setGeometry(QRect(QPoint(16, 154), design.filterButtonSize));
    // Enter presses the focused button, as Space does.
    m_filterButton->setAutoDefault(true);
    m_filterButton->setAccessibleDescription(QStringLiteral("只列出所填年份和月份的记录"));

    m_yearField = new QLineEdit(m_entryBox);
    m_yearField->setObjectName(design.yearFieldName);
    m_yearField->setGeometry(QRect(design.yearFieldPos, QSize(41, 21)));

    QLabel *yearLabel = addLabel(m_entryBox, "yearLabel", QStringLiteral("年"), design.yearLabelPos);

    m_monthField = new NamedComboBox(m_entryBox);
    m_monthField->setObjectName(design.monthFieldName);
    m_monthField->setEditable(true);
    // Any text may be typed, but the list stays "1" to "12": Return must not
    // add what was typed to it.
    m_monthField->setInsertPolicy(QComboBox::NoInsert);
    for (int m = 1; m <= 12; ++m)
        m_monthField->addItem(QString::number(m));
    // Designed 37 wide; our font and arrow need 45 to show "12" whole, and
    // "月" moves along with the field's right edge.
    m_monthField->setGeometry(QRect(QPoint(172, 156), QSize(45, 21)));

    // The month field ends at 172 + 45 = 217, so the label at 224 leaves a gap of 7 before it and
    // must end before the button at 248.
    QLabel *monthLabel = addLabel(m_entryBox, "monthLabel", QStringLiteral("月"), QPoint(224, 160));

    // Back from a month to every entry; after the month field in tab order.
    m_allButton = new QPushButton(QStringLiteral("全部"), m_entryBox);
    m_allButton->setObjectName(design.allButtonName);
    m_allButton->setGeometry(QRect(QPoint(248, 154), QSize(61, 25)));
    m_allButton->setAutoDefault(true);
    m_allButton->setToolTip(QStringLiteral("列出全部记录，不再只列一个月"));
    m_allButton->setAccessibleDescription(QStringLiteral("不按月份，列出所有记录"));
    // showAll() passes errors on, and an exception must not escape from a slot into Qt's event
    // loop, so the call runs inside the guard.
    connect(m_allButton, &QPushButton::clicked, this, [this] { ErrorReport::guard([this] { showAll(); }); });
    addLabel(m_entryBox, "noteLabel",
             QStringLiteral("注意\uFF1A添加新记录前要点击右方") + QStringLiteral("\"+\"") + QStringLiteral("号 >>"),
             design.notePos);

    // A screen reader names each field after its label, not after the box
    // around it or the value it holds.
    SpokenName::labelControl(amountLabel, m_amountEdit);
    SpokenName::labelControl(dateLabel, m_dateEdit);
    SpokenName::labelControl(itemLabel, m_itemEdit);
    SpokenName::labelControl(remarkLabel, m_remarkEdit);
    SpokenName::labelControl(yearLabel, m_yearField);
    SpokenName::labelControl(monthLabel, m_monthField);
    m_navigator->setAccessibleName(QStringLiteral("记录导航"));
    m_navigator->addKeys(m_entryBox);
    connect(m_navigator, &DbNavigator::inserted, this, &LedgerPage::offerToday);
    if (Dataset *dataset = dataSource->dataset())
        connect(dataset, &Dataset::posted, this, &LedgerPage::checkPostedDate);

    // Links each stop to the one before it, since setTabOrder() only takes pairs. The navigator is
    // one name in the design but four buttons here, so the eight names give 7 + 4 = 11 stops. The
    // first stop has no predecessor and is only remembered.
    QWidget *previous = nullptr;
    for (const QString &name : design.tabOrder) {
        QWidget *control = namedControl(name);
        QList<QWidget *> stops{control};
        if (control == m_navigator) {
            stops.clear();
            for (DbNavigator::Button b :
                 {DbNavigator::Insert, DbNavigator::Delete, DbNavigator::Post, DbNavigator::Cancel})
                stops << m_navigator->button(b);
        }
        for (QWidget *stop : stops) {
            if (previous)
                QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }

    // The 全部 button is neither in the design's tab order nor known to namedControl(), so it is
    // linked by hand as the last stop.
    if (previous)
        QWidget::setTabOrder(previous, m_allButton);

    // The list box: the grid fills it.
    m_listBox = new ListBox(design.listBoxCaption, splitter);
    m_listBox->setObjectName(design.listBoxName);
    m_grid = new DbGrid(dataSource, design.gridColumns(), m_listBox);
    m_grid->setObjectName(design.gridName);
    m_grid->setAccessibleName(design.listBoxCaption);
    if (QAbstractItemView *view = m_grid->view()) {
        view->setObjectName(design.gridViewName);
        view->setAccessibleName(design.listBoxCaption);
    }
    if (Dataset *dataset = dataSource->dataset()) {
        // The state signal is needed besides the row signals because listTitle() leaves an unsaved
        // new entry out of the count, so the number can change when only the state does.
        connect(dataset, &Dataset::reset, this, &LedgerPage::updateTitle);
        connect(dataset, &Dataset::rowInserted, this, &LedgerPage::updateTitle);
        connect(dataset, &Dataset::rowRemoved, this, &LedgerPage::updateTitle);
        connect(dataset, &Dataset::stateChanged, this, &LedgerPage::updateTitle);
        // While a month is listed, a rewrite of the ledger may bring entries of other months that
        // this list does not show, so the title gets a hint to press 全部. The SQL comparison leaves
        // the hint out if the dataset has since been given another statement.
        connect(dataset->connection(), &LedgerConnection::rewritten, this, [this] {
            if (!m_shownMonth.isEmpty() && m_dataSource->dataset()->sql() == m_monthSql) {
                m_manyRowsCame = true;
                updateTitle();
            }
        });
    }
    // Gives the list box its first title without waiting for a signal. It has to come after the
    // grid is created, because updateTitle() names the grid too.
    updateTitle();
    auto *listLayout = new QVBoxLayout(m_listBox);
    listLayout->setContentsMargins(2, 2, 2, 2);
    listLayout->addWidget(m_grid);

    // Height gained when the window grows goes to the list. The starting sizes give the entry box
    // 193, the same as its minimum height.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({193, 307});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

// Finds a control by its object name, so it works only once the constructor has created and named
// all eight. A control added to a design's tab order must be added to this list as well; an
// unknown name stops a debug build and gives null in a release build.
QWidget *LedgerPage::namedControl(const QString &name) const
{
    const QList<QWidget *> candidates = {m_amountEdit, m_dateEdit,     m_itemEdit,  m_remarkEdit,
                                         m_navigator,  m_filterButton, m_yearField, m_monthField};
    for (QWidget *w : candidates)
        if (w->objectName() == name)
            return w;
    Q_ASSERT_X(false, "LedgerPage", "a tab stop names no control of the entry box");
    return nullptr;
}

// Runs after the navigator has started a new entry. The date goes in as ISO text, such as
// 2024-03-05.
void LedgerPage::offerToday()
{
    Dataset *dataset = m_dataSource->dataset();
    const int field = dataset ? dataset->fieldIndex(m_design.dateField) : -1;
    // Without a dataset the index is -1, so the first test also keeps the second from using a null
    // pointer.
    if (field < 0 || dataset->state() != Dataset::State::Insert)
        return;
    dataset->offerFieldText(field, m_today().toString(Qt::ISODate));
    // The warning about a missing date belongs to the previous entry and has no timeout, so it is
    // removed here; a message with any other text is left alone.
    if (auto *main = qobject_cast<QMainWindow *>(window());
        main && main->statusBar()->currentMessage() == datelessMessage())
        main->statusBar()->clearMessage();
    // The first editor takes the focus; the date is selected, there or
    // when the focus reaches it, so that typing replaces it.
    if (QWidget *first = namedControl(m_design.tabOrder.value(0)))
        first->setFocus(Qt::OtherFocusReason);
    m_dateEdit->selectAll();
}

QString LedgerPage::datelessMessage()
{
    return QStringLiteral("记录已保存，但没有填日期：按月份或年份列出和统计时都不会包括它。补上日期就能看到它。");
}

// Only warns, since the entry is already saved. A date of nothing but spaces counts as missing.
// Outside a main window there is no status bar, and the check passes silently.
void LedgerPage::checkPostedDate(int row)
{
    Dataset *dataset = m_dataSource->dataset();
    const int field = dataset ? dataset->fieldIndex(m_design.dateField) : -1;
    if (field < 0 || !dataset->text(row, field).trimmed().isEmpty())
        return;
    if (auto *main = qobject_cast<QMainWindow *>(window()))
        main->statusBar()->showMessage(datelessMessage());
}

bool LedgerPage::hasPendingEntry() const
{
    const Dataset *dataset = m_dataSource->dataset();
    return dataset && dataset->hasChanges();
}

// Does nothing when no entry is being edited. An error from post() reaches the caller, so code
// that must not go on with an unsaved entry, such as the import, stops there.
void LedgerPage::savePendingEntry()
{
    Dataset *dataset = m_dataSource->dataset();
    if (!dataset || !dataset->isEditing())
        return;
    dataset->post();
}

void LedgerPage::discardPendingEntry()
{
    if (Dataset *dataset = m_dataSource->dataset())
        dataset->cancel();
}

// The order matters. If settle() throws, the month on record still describes the list. After that
// the record is cleared before the statement runs, so a failed run leaves no title naming the old
// month. The new month is recorded only on success, and the title is then updated again, because
// one worked out during the run would not yet know the month.
void LedgerPage::showMonth()
{
    Dataset *dataset = m_dataSource->dataset();
    // Closing would throw away an entry being typed; keep it as moving to
    // another entry does (an insert nobody typed into is dropped).
    dataset->settle();
    m_shownMonth.clear();
    m_manyRowsCame = false;
    const QString year = m_yearField->text(), month = m_monthField->currentText();
    try {
        dataset->run(m_design.filterStatement, {{QStringLiteral("b"), year}, {QStringLiteral("c"), month}});
    } catch (...) {
        updateTitle();
        throw;
    }
    // Spaces are trimmed for the title only; the statement got the texts as typed. " 2024" and "3"
    // give 2024年3月.
    m_shownMonth = QStringLiteral("%1年%2月").arg(year.trimmed(), month.trimmed());
    // Kept so that listTitle() can tell whether the dataset still holds the month's statement or
    // was given another one elsewhere.
    m_monthSql = dataset->sql();
    updateTitle();
}

// Follows the same order as showMonth(), but leaves the month empty, which is how listTitle()
// knows that the whole table is listed.
void LedgerPage::showAll()
{
    Dataset *dataset = m_dataSource->dataset();
    dataset->settle();
    m_shownMonth.clear();
    m_manyRowsCame = false;
    try {
        dataset->run(m_design.allStatement);
    } catch (...) {
        updateTitle();
        throw;
    }
    updateTitle();
}

QString LedgerPage::listTitle() const
{
    const Dataset *dataset = m_dataSource->dataset();
    if (!dataset || !dataset->isActive())
        return QStringLiteral("%1 — 没有列出记录").arg(m_design.listBoxCaption);
    // A new entry not yet saved has a row but is not counted: with 12 saved entries and one being
    // inserted, recordCount() is 13 and the title says 12.
    const int count = dataset->recordCount() - (dataset->state() == Dataset::State::Insert ? 1 : 0);
    // A recorded month counts only while the dataset still holds its statement. With 5 entries the
    // title ends in 全部 5 条 without a month, or in 2024年3月，5 条 with one.
    if (m_shownMonth.isEmpty() || dataset->sql() != m_monthSql)
        return QStringLiteral("%1 — 全部 %2 条").arg(m_design.listBoxCaption).arg(count);
    QString title = QStringLiteral("%1 — %2，%3 条").arg(m_design.listBoxCaption, m_shownMonth).arg(count);
    if (m_manyRowsCame)
        title += QStringLiteral("（其他月份的记录请点“全部”查看）");
    return title;
}

// Safe to call from any signal, as it works the title out from the current state and stops if
// nothing changed. The grid and its view take the same text as accessible name, so a screen reader
// hears the month and count too.
void LedgerPage::updateTitle()
{
    const QString title = listTitle();
    if (m_listBox->title() == title)
        return;
    m_listBox->setTitle(title);
    m_grid->setAccessibleName(title);
    if (QAbstractItemView *view = m_grid->view())
        view->setAccessibleName(title);
}
