/*
 * Copies the ledger's entries into a snapshot, a part at a time on the event loop, and searches
 * that copy on a worker whenever a field changes. Every change ends in search(): it starts a new
 * reading when the copy is stale and hands the worker the query; readPart() calls it again once
 * the new snapshot is there. Results go to the model and the summary line. m_filling is set while
 * code fills the fields, so that their signals do not search. Hiding the window lets go of the
 * snapshot.
 */
#include "searchwindow.h"

#include "searchprint.h"
#include "searchresultsmodel.h"
#include "searchsummary.h"
#include "searchworker.h"
#include "store/schema/ledgerschema.h"
#include "store/search/searchsnapshot.h"
#include "store/search/snapshotreader.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/transfer/exporter.h"
#include "ui/common/errorreport.h"
#include "ui/common/filedialogs.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Beside an account's or a category's id (Qt::UserRole) in its field: the
// name or path it was chosen by, and for 未分类 the mark.
constexpr int NameRole = Qt::UserRole + 1;
constexpr int UnfiledRole = Qt::UserRole + 2;

QLabel *errorLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so that nothing in a message is read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    return label;
}

// A width of 0 leaves the size to the layout.
QLineEdit *field(QWidget *parent, const char *name, const QString &placeholder, int width = 0)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

// A field whose text cannot be read is framed in red as well.
void markField(QLineEdit *edit, const QString &error)
{
    // An empty error takes frame and tooltip off again, so that showErrors() can call this for
    // good and bad fields alike.
    edit->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("QLineEdit { border: 1px solid red; }"));
    edit->setToolTip(error);
}

} // namespace

// Builds the fields and connects them, but reads no entries: that waits for search(). Qt::Window
// makes it a window of its own although it has a parent, which still owns it.
SearchWindow::SearchWindow(LedgerConnection *connection, const LedgerSchema *schema, std::function<QDate()> today,
                           QWidget *parent)
    : QWidget(parent, Qt::Window), m_connection(connection), m_schema(schema), m_today(std::move(today)),
      m_worker(new SearchWorker(this)), m_results(new SearchResultsModel(this))
{
    setObjectName(QStringLiteral("SearchWindow"));
    setWindowTitle(tr("查找"));
    resize(760, 520);

    m_text = field(this, "searchText", tr("项目或备注中的文字"));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("searchKind"));
    // The order must be that of SearchKind's values: form() and setForm() convert between the
    // index and the kind by a plain cast.
    m_kind->addItems({tr("收入和消费"), tr("只查收入"), tr("只查消费")});
    m_account = new QComboBox(this);
    m_account->setObjectName(QStringLiteral("searchAccount"));
    m_account->setMinimumContentsLength(16);
    // The field's width comes from the 16 characters set above, not from its items, so that a long
    // account name does not widen the window.
    m_account->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_account->addItem(tr("全部账户"));
    m_accountError = errorLabel(this, "searchAccountError");
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("searchCategory"));
    m_category->setMinimumContentsLength(16);
    m_category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_category->setMaxVisibleItems(20);
    m_categoryError = errorLabel(this, "searchCategoryError");
    m_amountFrom = field(this, "searchAmountFrom", tr("金额"), 120);
    m_amountTo = field(this, "searchAmountTo", tr("到（可不填）"), 120);
    m_dateFrom = field(this, "searchDateFrom", tr("年-月-日"), 120);
    m_dateTo = field(this, "searchDateTo", tr("年-月-日"), 120);
    m_amountError = errorLabel(this, "searchAmountError");
    m_dateError = errorLabel(this, "searchDateError");
    m_recent = new QComboBox(this);
    m_recent->setObjectName(QStringLiteral("searchRecent"));
    m_recent->setMinimumContentsLength(24);
    m_recent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    auto *grid = new QGridLayout;
    int row = 0;
    auto *textLabel = new QLabel(tr("文字(&T)："), this);
    textLabel->setBuddy(m_text);
    grid->addWidget(textLabel, row, 0);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(m_text, 1);
    textRow->addWidget(m_kind);
    grid->addLayout(textRow, row, 1, 1, 2);
    ++row;
    m_accountLabel = new QLabel(tr("账户(&C)："), this);
    m_accountLabel->setBuddy(m_account);
    grid->addWidget(m_accountLabel, row, 0);
    // A widget and not just a layout, because a layout cannot be hidden: hiding this one takes the
    // field and its error away together.
    m_accountRow = new QWidget(this);
    auto *accountRow = new QHBoxLayout(m_accountRow);
    accountRow->setContentsMargins(0, 0, 0, 0);
    accountRow->addWidget(m_account);
    accountRow->addWidget(m_accountError, 1);
    grid->addWidget(m_accountRow, row, 1, 1, 2);
    // Shown once the entries are read with their accounts (fillAccounts()).
    m_accountLabel->hide();
    m_accountRow->hide();
    ++row;
    m_categoryLabel = new QLabel(tr("分类(&G)："), this);
    m_categoryLabel->setBuddy(m_category);
    grid->addWidget(m_categoryLabel, row, 0);
    m_categoryRow = new QWidget(this);
    auto *categoryRow = new QHBoxLayout(m_categoryRow);
    categoryRow->setContentsMargins(0, 0, 0, 0);
    categoryRow->addWidget(m_category);
    categoryRow->addWidget(m_categoryError, 1);
    grid->addWidget(m_categoryRow, row, 1, 1, 2);
    // Hidden in the same way until fillCategories() finds categories in the snapshot.
    m_categoryLabel->hide();
    m_categoryRow->hide();
    ++row;
    auto *amountLabel = new QLabel(tr("金额(&A)："), this);
    amountLabel->setBuddy(m_amountFrom);
    grid->addWidget(amountLabel, row, 0);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amountFrom);
    amountRow->addWidget(new QLabel(tr("至"), this));
    amountRow->addWidget(m_amountTo);
    amountRow->addWidget(m_amountError, 1);
    grid->addLayout(amountRow, row, 1, 1, 2);
    ++row;
    auto *dateLabel = new QLabel(tr("日期(&D)："), this);
    dateLabel->setBuddy(m_dateFrom);
    grid->addWidget(dateLabel, row, 0);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(m_dateFrom);
    dateRow->addWidget(new QLabel(tr("至"), this));
    dateRow->addWidget(m_dateTo);
    const std::pair<QuickDates::Choice, QString> quick[] = {{QuickDates::Choice::ThisMonth, tr("本月")},
                                                            {QuickDates::Choice::LastMonth, tr("上月")},
                                                            {QuickDates::Choice::ThisYear, tr("今年")},
                                                            {QuickDates::Choice::LastYear, tr("去年")},
                                                            {QuickDates::Choice::All, tr("全部")}};
    // Goes by position with `quick`: the name at i is for the button at i, and the loop below
    // counts on five of each.
    const char *quickNames[] = {"searchThisMonth", "searchLastMonth", "searchThisYear", "searchLastYear",
                                "searchAllDates"};
    for (int i = 0; i < 5; ++i) {
        auto *button = new QPushButton(quick[i].second, this);
        button->setObjectName(QString::fromLatin1(quickNames[i]));
        button->setAutoDefault(false);
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(quick[i].second) + 18);
        const QuickDates::Choice choice = quick[i].first;
        connect(button, &QPushButton::clicked, this, [this, choice] {
            const auto [first, last] = QuickDates::range(choice, m_today ? m_today() : QDate::currentDate());
            // Both dates are set before one search. Without the flag, the first setText() would
            // already search, with the new start and the old end.
            m_filling = true;
            m_dateFrom->setText(first);
            m_dateTo->setText(last);
            m_filling = false;
            search();
        });
        dateRow->addWidget(button);
    }
    dateRow->addStretch();
    grid->addLayout(dateRow, row, 1, 1, 2);
    ++row;
    grid->addWidget(m_dateError, row, 1, 1, 2);
    ++row;
    auto *recentLabel = new QLabel(tr("最近(&R)："), this);
    recentLabel->setBuddy(m_recent);
    grid->addWidget(recentLabel, row, 0);
    auto *recentRow = new QHBoxLayout;
    recentRow->addWidget(m_recent, 1);
    m_save = new QPushButton(tr("保存搜索(&S)…"), this);
    m_save->setObjectName(QStringLiteral("searchSave"));
    m_save->setAutoDefault(false);
    recentRow->addWidget(m_save);
    grid->addLayout(recentRow, row, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("searchResults"));
    m_view->setModel(m_results);
    m_view->setSortingEnabled(true);
    // Section -1 means no sorted column, so the list begins in the order found. search() and the
    // handler of the first results test for this to tell whether the list is sorted.
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With one fixed height the view does not have to measure the contents of rows, of which there
    // may be very many.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setColumnWidth(SearchResultsModel::KindColumn, 50);
    m_view->setColumnWidth(SearchResultsModel::AmountColumn, 110);
    m_view->setColumnWidth(SearchResultsModel::DateColumn, 100);
    m_view->setColumnWidth(SearchResultsModel::ItemColumn, 160);
    // Beside the account, when it is listed (the last column stretches).
    m_view->setColumnWidth(SearchResultsModel::RemarkColumn, 200);
    m_view->setToolTip(tr("双击或按回车键，在它的页面上显示这条记录"));

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("searchSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    // Lets the user select the sums and copy them.
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(tr("显示记录(&O)"), this);
    open->setObjectName(QStringLiteral("searchOpen"));
    open->setAutoDefault(false);
    m_export = new QPushButton(tr("导出(&E)…"), this);
    m_export->setObjectName(QStringLiteral("searchExport"));
    m_export->setAutoDefault(false);
    m_print = new QPushButton(tr("打印(&P)…"), this);
    m_print->setObjectName(QStringLiteral("searchPrint"));
    m_print->setAutoDefault(false);
    auto *close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("searchClose"));
    close->setAutoDefault(false);
    buttons->addWidget(open);
    buttons->addStretch();
    buttons->addWidget(m_export);
    buttons->addWidget(m_print);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);

    m_readTimer = new QTimer(this);
    // With an interval of 0 the timer fires on every pass of the event loop until stopped, so
    // readPart() takes turns with typing and painting.
    m_readTimer->setInterval(0);
    connect(m_readTimer, &QTimer::timeout, this, &SearchWindow::readPart);

    m_rememberTimer = new QTimer(this);
    // Each search in a visible window starts the 1.5 seconds again. Typing "rice" without a long
    // pause therefore leaves one recent search, not "r", "ri", "ric" and "rice".
    m_rememberTimer->setSingleShot(true);
    m_rememberTimer->setInterval(1500);
    connect(m_rememberTimer, &QTimer::timeout, this, &SearchWindow::rememberSearch);

    for (QLineEdit *edit : {m_text, m_amountFrom, m_amountTo, m_dateFrom, m_dateTo})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_filling)
                search();
        });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            search();
    });
    // The choice is kept in m_accountId and not only in the field, because fillAccounts() empties
    // the field after every reading.
    connect(m_account, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling)
            return;
        // The first item, for all accounts, carries no id, so its data is invalid and the choice
        // is cleared.
        const QVariant id = m_account->itemData(index);
        if (id.isValid()) {
            m_accountId = id.toLongLong();
            m_accountName = m_account->itemData(index, NameRole).toString();
        } else {
            m_accountId.reset();
            m_accountName.clear();
        }
        search();
    });
    connect(m_category, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling)
            return;
        const QVariant id = m_category->itemData(index);
        // Three cases: a category has an id, the item for unfiled entries has only the mark, and
        // the item for all has neither. Setting both members here keeps one choice from outliving
        // the other.
        m_unfiled = m_category->itemData(index, UnfiledRole).toBool();
        if (id.isValid()) {
            m_categoryId = id.toLongLong();
            m_categoryPath = m_category->itemData(index, NameRole).toString();
        } else {
            m_categoryId.reset();
            m_categoryPath.clear();
        }
        search();
    });
    // activated comes only from the user's choice, so fillRecent() can refill the field without
    // starting a search.
    connect(m_recent, &QComboBox::activated, this, [this](int index) {
        const QList<SearchForm> recent = SearchMemory::recent();
        // Item 0 is the heading, so item 3 stands for recent[2]. The upper bound guards against a
        // stored list that is shorter than the field.
        if (index > 0 && index <= recent.size())
            setForm(recent[index - 1]);
    });
    connect(m_worker, &SearchWorker::firstResults, this,
            [this](const std::shared_ptr<const SearchSnapshot> &snapshot, const SearchResult &result) {
                // The first few while the rest is being found, unless the
                // list is sorted: then only the whole result can be right.
                if (m_view->horizontalHeader()->sortIndicatorSection() < 0
                    || m_view->horizontalHeader()->sortIndicatorSection() >= SearchResultsModel::ColumnCount) {
                    // The list is unsorted here, so the order found is already the right one and
                    // `true` skips the sorting.
                    m_results->setResult(snapshot, result, true);
                    showResult(false);
                }
            });
    connect(m_worker, &SearchWorker::finished, this,
            [this](const std::shared_ptr<const SearchSnapshot> &snapshot, const SearchResult &result) {
                // search() gave the worker the arranger of a sorted list, so the model need not
                // sort again on this thread.
                m_results->setResult(snapshot, result, true);
                showResult(true);
            });
    // Enter or a double-click (the view's activation).
    connect(m_view, &QTableView::activated, this, &SearchWindow::openCurrent);
    connect(open, &QPushButton::clicked, this, &SearchWindow::openCurrent);
    connect(m_export, &QPushButton::clicked, this, &SearchWindow::exportResults);
    connect(m_print, &QPushButton::clicked, this, &SearchWindow::printResults);
    connect(m_save, &QPushButton::clicked, this, &SearchWindow::saveSearch);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The ledger's changes: this program's, an import's or a restore's,
    // and those of other programs (on a server as it tells them).
    for (auto signal : {&LedgerConnection::changed, &LedgerConnection::rewritten, &LedgerConnection::changedElsewhere})
        connect(m_connection, signal, this, [this](const QStringList &) { ledgerChanged(); });
    fillRecent();
}

// Defined here because SnapshotReader is a complete type in this place, which the unique_ptr in
// m_reader needs to delete it.
SearchWindow::~SearchWindow() = default;

// Without a form, the fields stay as the user left them. With one, the reading already starts in
// setForm(), which clears m_stale, so the showEvent() that follows does not begin it a second
// time.
void SearchWindow::showSearch(const std::optional<SearchForm> &form)
{
    if (form)
        setForm(*form);
    show();
    raise();
    activateWindow();
    m_text->setFocus();
    m_text->selectAll();
}

// Gives the fields as typed, readable or not; SearchQuery::read() judges them. Account and
// category come from the members, which hold the choice even while their fields are empty or
// hidden.
SearchForm SearchWindow::form() const
{
    SearchForm form;
    form.text = m_text->text();
    form.amountFrom = m_amountFrom->text();
    form.amountTo = m_amountTo->text();
    form.dateFrom = m_dateFrom->text();
    form.dateTo = m_dateTo->text();
    form.kind = SearchKind(m_kind->currentIndex());
    form.account = m_accountId;
    form.accountName = m_accountName;
    form.category = m_categoryId;
    form.categoryPath = m_categoryPath;
    // A chosen category wins, so a form never asks for a category and for unfiled entries at once.
    form.unfiled = m_unfiled && !m_categoryId;
    return form;
}

// Fills every field with searching held back, then searches once. The account and the category may
// be unknown to the present snapshot; the two show functions deal with that.
void SearchWindow::setForm(const SearchForm &form)
{
    m_filling = true;
    m_text->setText(form.text);
    m_amountFrom->setText(form.amountFrom);
    m_amountTo->setText(form.amountTo);
    m_dateFrom->setText(form.dateFrom);
    m_dateTo->setText(form.dateTo);
    m_kind->setCurrentIndex(int(form.kind));
    m_accountId = form.account;
    m_accountName = form.accountName;
    // Returns with m_filling false again. Until showCategoryChoice() sets it anew, only members
    // may be assigned: a field changed in between would start a search of its own.
    showAccountChoice();
    m_categoryId = form.category;
    m_categoryPath = form.categoryPath;
    m_unfiled = form.unfiled && !form.category;
    showCategoryChoice();
    m_filling = false;
    search();
}

bool SearchWindow::isBusy() const { return m_reader != nullptr || m_worker->isBusy(); }

// A hidden window only notes the change and reads when it is next shown. In a visible one search()
// starts a new reading, which replaces one still under way.
void SearchWindow::ledgerChanged()
{
    m_stale = true;
    if (isVisible())
        search();
}

void SearchWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // When the snapshot is still good, the results on show are kept.
    if (m_stale)
        search();
}

void SearchWindow::hideEvent(QHideEvent *event)
{
    // A closed window keeps no copy of the ledger (a million entries take
    // about 130 MB, bench_search): it reads them again when shown.
    QWidget::hideEvent(event);
    // Keeps a search that was still waiting for its 1.5 seconds, and stops that timer.
    rememberSearch();
    m_reader.reset();
    m_readTimer->stop();
    // The worker and the model share the snapshot, so both must let go of it before its memory is
    // freed.
    m_worker->setSnapshot(nullptr);
    m_results->setResult(nullptr, SearchResult());
    m_summary->clear();
    // Makes the next showEvent() read the ledger again.
    m_stale = true;
}

void SearchWindow::keyPressEvent(QKeyEvent *event)
{
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        m_text->setFocus();
        m_text->selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only sets the reading up; readPart() does the work. On a closed ledger it returns with m_stale
// still set, so a later search() tries again.
void SearchWindow::readEntries()
{
    // While the ledger is closed (being opened again) there is nothing to
    // read: the change that comes once it is open reads.
    if (!m_connection->isOpen())
        return;
    // Replaces a reader that is still at work, so the reading starts from the beginning. Accounts
    // and categories are asked for only where the schema has them; without a schema neither is.
    m_reader = std::make_unique<SnapshotReader>(*m_connection, m_schema && m_schema->available("accounts"),
                                                m_schema && m_schema->available("categories"));
    // Cleared at the start and not at the end: a change that comes during the reading sets it
    // again, and the entries are then read anew.
    m_stale = false;
    m_readTimer->start();
}

// Reads one part, and after the last one swaps the new snapshot in. Until then searches go on in
// the old one.
void SearchWindow::readPart()
{
    // The ledger closed meanwhile (to be opened again): its change reads anew.
    if (!m_reader || !m_connection->isOpen()) {
        m_reader.reset();
        m_readTimer->stop();
        m_stale = true;
        return;
    }
    // One part per pass of the event loop: a part takes a few milliseconds
    // (SnapshotReader). A ledger that cannot be read leaves the entries
    // read before and says why.
    bool done = false;
    const bool read = ErrorReport::guard([&] { done = m_reader->readSome(); });
    // m_stale stays false after a failure, so that typing does not repeat the failing read at
    // every letter. The next change of the ledger, or hiding and showing the window, tries again.
    if (!read) {
        m_reader.reset();
        m_readTimer->stop();
        return;
    }
    if (!done) {
        // The progress is shown only while there is no snapshot yet; later readings leave the
        // summary of the present results in place.
        if (!m_worker->snapshot())
            m_summary->setText(tr("正在读取记录…（已读 %1 条）").arg(m_reader->entriesRead()));
        return;
    }
    m_readTimer->stop();
    // Must come before the two fill functions, which take their lists from the worker's snapshot,
    // and before search(), which does nothing without one.
    m_worker->setSnapshot(m_reader->take());
    m_reader.reset();
    fillAccounts();
    fillCategories();
    search();
}

// Makes the list anew from the snapshot. Clearing the field changes its index, and m_filling keeps
// the handler from taking that for the user's choice; showCategoryChoice() then selects the kept
// choice again.
void SearchWindow::fillCategories()
{
    const std::shared_ptr<const SearchSnapshot> snapshot = m_worker->snapshot();
    const bool inUse = snapshot && snapshot->hasCategories();
    m_categoryLabel->setVisible(inUse);
    m_categoryRow->setVisible(inUse);
    if (!inUse)
        return;
    m_filling = true;
    m_category->clear();
    m_category->addItem(tr("全部分类"));
    m_category->addItem(tr("未分类"));
    m_category->setItemData(1, true, UnfiledRole);
    for (const SearchSnapshot::Category &c : snapshot->categories()) {
        // The prefix tells an income category from an expense category with the same path. It is
        // part of the label kept in NameRole, and so also of the path a search remembers.
        const QString label = (c.income ? tr("收入：") : tr("消费：")) + c.path;
        m_category->addItem(label, QVariant::fromValue(qint64(c.id)));
        m_category->setItemData(m_category->count() - 1, label, NameRole);
    }
    m_filling = false;
    showCategoryChoice();
}

// Selects the item for m_categoryId and m_unfiled without searching. The item for all is at 0 and
// the one for unfiled entries at 1, as fillCategories() adds them.
void SearchWindow::showCategoryChoice()
{
    m_filling = true;
    if (m_categoryId) {
        int index = m_category->findData(QVariant::fromValue(qint64(*m_categoryId)));
        // Also the case before the first reading, when the field is still empty: the item added
        // here lasts until fillCategories() clears the field and looks the id up again.
        if (index < 0) {
            // Deleted since, or a search of another ledger: kept and said.
            m_category->addItem(tr("%1（已不在账本里）").arg(m_categoryPath),
                                QVariant::fromValue(qint64(*m_categoryId)));
            index = m_category->count() - 1;
            m_category->setItemData(index, m_categoryPath, NameRole);
        }
        m_category->setCurrentIndex(index);
    } else {
        // The count is tested because the field has no items before the first reading. m_unfiled
        // keeps the choice until fillCategories() has added them.
        m_category->setCurrentIndex(m_unfiled && m_category->count() > 1 ? 1 : 0);
    }
    m_filling = false;
}

// The handler of the account field does not run during the refill, so m_accountId outlasts clear()
// and showAccountChoice() finds its item in the new list.
void SearchWindow::fillAccounts()
{
    const std::shared_ptr<const SearchSnapshot> snapshot = m_worker->snapshot();
    const bool inUse = snapshot && !snapshot->accounts().empty();
    m_accountLabel->setVisible(inUse);
    m_accountRow->setVisible(inUse);
    if (!inUse)
        return;
    // A few accounts: made anew with every read, so that a renamed, added
    // or deleted account shows.
    m_filling = true;
    m_account->clear();
    m_account->addItem(tr("全部账户"));
    for (const SearchSnapshot::Account &account : snapshot->accounts()) {
        m_account->addItem(account.name, QVariant::fromValue(qint64(account.id)));
        m_account->setItemData(m_account->count() - 1, account.name, NameRole);
    }
    m_filling = false;
    showAccountChoice();
}

// Unlike the category field, this one has its first item from the constructor on, so index 0 can
// always be selected.
void SearchWindow::showAccountChoice()
{
    m_filling = true;
    if (!m_accountId) {
        m_account->setCurrentIndex(0);
    } else {
        int index = m_account->findData(QVariant::fromValue(qint64(*m_accountId)));
        if (index < 0) {
            // Not in the ledger read (deleted since, or a search of another
            // ledger): kept as chosen, and said beside the field.
            m_account->addItem(tr("%1（已不在账本里）").arg(m_accountName), QVariant::fromValue(qint64(*m_accountId)));
            index = m_account->count() - 1;
            m_account->setItemData(index, m_accountName, NameRole);
        }
        m_account->setCurrentIndex(index);
    }
    m_filling = false;
}

// Called for each change of the fields and after each reading. With a stale snapshot it starts a
// reading and still searches the old entries, so the list answers at once; readPart() searches
// again in the new ones.
void SearchWindow::search()
{
    if (m_stale)
        readEntries();
    if (!m_worker->snapshot())
        return; // the first entries are being read: readPart() searches
    SearchQuery::Errors errors;
    const SearchForm current = form();
    // An error does not stop the search: the messages are shown and the query goes to the worker
    // all the same.
    SearchQuery query = SearchQuery::read(current, &errors);
    // A remembered search may name an id that this ledger does not have, which only the snapshot
    // can tell.
    query.checkAccount(current, *m_worker->snapshot(), &errors);
    query.checkCategory(current, *m_worker->snapshot(), &errors);
    showErrors(errors);
    const QHeaderView *header = m_view->horizontalHeader();
    const bool sorted =
        header->sortIndicatorSection() >= 0 && header->sortIndicatorSection() < SearchResultsModel::ColumnCount;
    // For a sorted list the worker gets a function that sorts the result on its side; null leaves
    // the order found.
    m_worker->search(query, sorted ? m_results->arranger() : nullptr);
    // Forms set while the window is hidden do not start the timer.
    if (isVisible())
        m_rememberTimer->start();
}

void SearchWindow::showErrors(const SearchQuery::Errors &errors)
{
    markField(m_amountFrom, errors.amountFrom);
    markField(m_amountTo, errors.amountTo);
    markField(m_dateFrom, errors.dateFrom);
    markField(m_dateTo, errors.dateTo);
    // Both ends of a range share one label, so their messages are joined, one to a line.
    QStringList amount, date;
    for (const QString &e : {errors.amountFrom, errors.amountTo})
        if (!e.isEmpty())
            amount << e;
    for (const QString &e : {errors.dateFrom, errors.dateTo})
        if (!e.isEmpty())
            date << e;
    m_accountError->setText(errors.account);
    m_categoryError->setText(errors.category);
    m_amountError->setText(amount.join(QLatin1Char('\n')));
    m_dateError->setText(date.join(QLatin1Char('\n')));
    // This label has a grid row to itself, which closes up when it is hidden; the other errors
    // stand beside their fields.
    m_dateError->setVisible(!date.isEmpty());
}

// `whole` is false for the first few results. They are counted with a note that the search goes
// on, and cannot be exported or printed, since entries would be missing.
void SearchWindow::showResult(bool whole)
{
    QString line = SearchSummary::text(m_results->result());
    if (!whole)
        line = tr("正在查找… ") + line;
    m_summary->setText(line);
    const bool any = m_results->rowCount() > 0;
    m_export->setEnabled(any && whole);
    m_print->setEnabled(any && whole);
    // A new result resets the model and leaves the view without a current row. The first one is
    // taken, so that Enter and the open button have an entry to act on.
    if (any && !m_view->currentIndex().isValid())
        m_view->setCurrentIndex(m_results->index(0, 0));
}

void SearchWindow::openCurrent()
{
    const QModelIndex index = m_view->currentIndex();
    if (!index.isValid())
        return;
    const SearchSnapshot::Entry &entry = m_results->entry(index.row());
    // An opened entry shows that the search was of use, so it is remembered without waiting for
    // the timer.
    rememberSearch();
    emit openRequested(entry.income, entry.key, m_results->snapshot()->dateText(entry));
}

// Writes the rows in the order of the list, with the texts of the snapshot: a remark keeps its
// line breaks, which the list shows as spaces. The account is not among the columns written.
void SearchWindow::exportTo(const QString &path)
{
    std::vector<Exporter::Entry> entries;
    entries.reserve(std::size_t(m_results->rowCount()));
    for (int r = 0; r < m_results->rowCount(); ++r) {
        const SearchSnapshot &snapshot = *m_results->snapshot();
        const SearchSnapshot::Entry &e = m_results->entry(r);
        entries.push_back({e.income ? EntryKind::Income : EntryKind::Expense, snapshot.amountText(e),
                           snapshot.dateText(e), snapshot.itemText(e), snapshot.remarkText(e)});
    }
    // The ending of the name decides: "a.CSV" gives CSV, while "a.xlsx", "a.txt" or a name without
    // an ending gives a workbook.
    const Exporter::Format format = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
                                        ? Exporter::Format::Csv
                                        : Exporter::Format::Xlsx;
    Exporter::write(path, format, Exporter::Kinds::Both, entries);
}

void SearchWindow::exportResults()
{
    if (m_results->rowCount() == 0)
        return;
    rememberSearch();
    QString filter;
    const QString xlsx = tr("Excel 工作簿 (*.xlsx)"), csv = tr("CSV 文件 (*.csv)");
    const QString path =
        FileDialogs::saveFile(this, FileDialogs::Kind::Export, tr("导出查找结果"),
                              Exporter::defaultFileName(Exporter::Kinds::Both, tr("查找结果"), Exporter::Format::Xlsx),
                              xlsx + QStringLiteral(";;") + csv, &filter);
    // An empty path means that the dialog was cancelled.
    if (path.isEmpty())
        return;
    // exportTo() does not catch anything itself; a failure to write is reported here.
    ErrorReport::guard([&] { exportTo(path); });
}

void SearchWindow::printResults()
{
    if (m_results->rowCount() == 0)
        return;
    rememberSearch();
    // Taken once, so that the title and the document's name agree however often the preview is
    // drawn.
    const QString what = form().summary();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    printer.setDocName(tr("查找结果 %1").arg(what));
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(tr("打印查找结果"));
    // The preview may ask for the pages more than once, and each time the whole list is painted
    // anew. Capturing `what` by reference holds because exec() returns only after the preview is
    // closed.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this, &what](QPrinter *p) { ErrorReport::guard([&] { SearchPrint::paint(*m_results, what, p); }); });
    preview.exec();
}

// Offers the summary of the search as its name. Cancelling, or a name of nothing but spaces, saves
// nothing; savedChanged() lets the menu of saved searches be rebuilt.
void SearchWindow::saveSearch()
{
    const SearchForm current = form();
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("保存搜索"), tr("这次搜索的名称："), QLineEdit::Normal, current.summary(), &ok)
            .trimmed();
    if (!ok || name.isEmpty())
        return;
    SearchMemory::save(name, current);
    emit savedChanged();
}

void SearchWindow::rememberSearch()
{
    // This is also called directly, on hiding, opening, exporting and printing; a timer still
    // running would only repeat the work.
    m_rememberTimer->stop();
    const SearchForm current = form();
    if (current.isEmpty())
        return;
    const QList<SearchForm> recent = SearchMemory::recent();
    // The newest one is the same search, so the settings need no writing and the field no
    // refilling.
    if (!recent.isEmpty() && recent.first() == current)
        return;
    SearchMemory::remember(current);
    fillRecent();
}

void SearchWindow::fillRecent()
{
    m_recent->clear();
    // The heading takes index 0, which is why the handler of this field subtracts one.
    m_recent->addItem(tr("（最近的搜索）"));
    for (const SearchForm &f : SearchMemory::recent())
        m_recent->addItem(f.summary());
}
