/*
 * Puts the category features into the main window and carries out what they ask for. The
 * constructor adds the menu actions, connects the statistics panel and the chart, and gives each
 * ledger page present item completion and two bulk actions in its grid menu. The windows for
 * categories, rules and sums are made at their first use and then shown again. The sums window,
 * the panel and the chart all lead to showEntries, which turns a kind, period and item into a
 * filtered ledger page. Whether the ledger has categories is asked through available() at each
 * use, since the answer can change while this object lives.
 */
#include "categoryactions.h"

#include "categoriesdialog.h"
#include "categorysumsdialog.h"
#include "categorysumspanel.h"
#include "itemsuggestions.h"
#include "newitemprompt.h"
#include "rulesdialog.h"

#include "store/categories/categories.h"
#include "store/dataset/dataset.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/charts/categorychart.h"
#include "ui/charts/chartspage.h"
#include "ui/common/errorreport.h"
#include "ui/editors/dbtextedit.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/griddelegate.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/pages/statisticspage.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>

using Kind = Aggregates::Kind;

// The statistics page, the charts page and either ledger page may be null and are then skipped,
// but both menus must exist. The suggestions and the new-item prompt are made in the initialiser
// list because the loop over the pages below hands them fields and lists.
CategoryActions::CategoryActions(const LedgerParts &parts, QMenu *editMenu, QMenu *statisticsMenu, QObject *parent)
    : QObject(parent), m_parts(parts), m_suggestions(new ItemSuggestions(parts.connection, this)),
      m_newItems(new NewItemPrompt(parts.connection, parts.window, this))
{
    editMenu->addSeparator();
    m_categories = editMenu->addAction(tr("分类(&C)…"), this, &CategoryActions::showCategories);
    m_categories->setObjectName(QStringLiteral("categoriesAction"));
    m_rules = editMenu->addAction(tr("导入规则(&I)…"), this, &CategoryActions::showRules);
    m_rules->setObjectName(QStringLiteral("importRulesAction"));
    QAction *ask = editMenu->addAction(tr("新项目时询问分类(&Q)"));
    ask->setObjectName(QStringLiteral("askNewItemAction"));
    ask->setCheckable(true);
    connect(ask, &QAction::toggled, this, [](bool on) { NewItemPrompt::setAsks(on); });
    // The part may come and go with the ledger (another ledger opened, a
    // restored backup): asked at each use.
    connect(editMenu, &QMenu::aboutToShow, this, [this, ask] {
        m_categories->setEnabled(available());
        m_rules->setEnabled(available());
        // Without the blocker, setChecked would emit toggled, and the setting just read would be
        // written back through setAsks.
        const QSignalBlocker quiet(ask);
        ask->setChecked(NewItemPrompt::asks());
        ask->setEnabled(available());
    });
    statisticsMenu->addSeparator();
    m_sums = statisticsMenu->addAction(tr("按分类汇总(&C)…"), this, &CategoryActions::showSums);
    m_sums->setObjectName(QStringLiteral("categorySumsAction"));
    connect(statisticsMenu, &QMenu::aboutToShow, this, [this] { m_sums->setEnabled(available()); });

    if (StatisticsPage *statistics = parts.statisticsPage) {
        m_sumsPanel =
            new CategorySumsPanel(parts.connection, [this](Kind kind, int year, int month, const QString &item) {
                showEntries(kind, year, month, item);
            });
        statistics->addPanel(m_sumsPanel, tr("按分类"), 1);
        // Captures by value, since it runs long after this block has ended. The argument order
        // matters: the year belonging to the month, the month, then the separate year of the
        // yearly statistics.
        auto follow = [this, statistics] {
            m_sumsPanel->setPeriods(statistics->chosenMonthYear(), statistics->chosenMonth(), statistics->chosenYear());
        };
        // The panel is the context object, so the connection ends with the panel and the lambda
        // can't reach it after its destruction.
        connect(statistics, &StatisticsPage::periodsChanged, m_sumsPanel, follow);
        // The signal only tells of later changes, so the periods already chosen are handed over
        // once here.
        follow();
    }
    if (parts.chartsPage) {
        parts.chartsPage->setCategoriesAvailable([this] { return available(); });
        auto *chart = new CategoryChart(parts.connection, parts.chartsPage, [this] { return available(); });
        parts.chartsPage->addChartTab(chart, tr("按分类"));
        connect(chart, &CategoryChart::itemChosen, this, &CategoryActions::showEntries);
        // showSums returns without making a window when the ledger has no categories, hence the
        // test before setPeriod.
        connect(parts.chartsPage, &ChartsPage::categorySumsRequested, this, [this](Kind kind, int year, int month) {
            showSums();
            if (m_sumsDialog)
                m_sumsDialog->setPeriod(kind, year, month);
        });
    }
    for (LedgerPage *page : {parts.incomePage, parts.expensePage}) {
        if (!page)
            continue;
        // The kind and the field name are copied into the lambdas below, so each page's grid keeps
        // its own pair after the loop moves on.
        const Kind kind = page == parts.incomePage ? Kind::Income : Kind::Expense;
        const QString itemField = page->design().itemField;
        m_suggestions->attach(page->itemEdit(), kind);
        if (Dataset *list = kind == Kind::Income ? parts.incomeList : parts.expenseList)
            m_newItems->watch(list, kind, itemField);
        DbGrid *grid = page->grid();
        // Only the editor of the item column gets completion. Availability is tested whenever an
        // editor is opened, not once when the hook is set.
        grid->delegate()->setLineEditorHook([this, kind, itemField](QLineEdit *editor, const QString &field) {
            if (field == itemField && available())
                m_suggestions->attach(editor, kind);
        });
        grid->addMenuExtension([this, grid, kind, itemField](QMenu *menu) {
            // Several rows selected: the change is theirs; one row (the
            // current one): every entry the list shows, a month or a filter.
            const QList<qint64> selected = grid->selectedKeys();
            // A single selected row counts as no selection. With 3 rows selected the actions take
            // those 3; with 1 selected of 40 shown they take all 40. The keys are copied into the
            // actions, so they work on the rows counted in the menu text even if the grid changes
            // meanwhile.
            const bool bySelection = selected.size() > 1;
            const QList<qint64> keys = bySelection ? selected : grid->shownKeys();
            menu->addSeparator();
            QAction *change = menu->addAction(bySelection ? tr("更改选中的 %1 条记录的项目(&T)…").arg(keys.size())
                                                          : tr("更改列表中这 %1 条记录的项目(&T)…").arg(keys.size()));
            change->setObjectName(QStringLiteral("gridChangeItem"));
            // Disabled while the grid's dataset has an edit open, so that a bulk change doesn't
            // run alongside a half-entered record. The filing action below follows the same
            // condition.
            change->setEnabled(available() && !keys.isEmpty() && grid->dataset() && !grid->dataset()->isEditing());
            QAction *file = menu->addAction(bySelection ? tr("把选中的这些记录的项目归入分类(&G)…")
                                                        : tr("把列表中这些记录的项目归入分类(&G)…"));
            file->setObjectName(QStringLiteral("gridFileItems"));
            file->setEnabled(change->isEnabled());
            // Filing works on item texts, not on entries: the keys only serve to collect the
            // texts, and file() gets no keys. Other entries of this kind with the same text are
            // therefore affected too, even if they are not in the list.
            connect(file, &QAction::triggered, this, [this, grid, kind, keys, itemField] {
                // The distinct item texts of the entries listed.
                QStringList items;
                if (Dataset *ds = grid->dataset()) {
                    const QSet<qint64> wanted(keys.cbegin(), keys.cend());
                    const int field = ds->fieldIndex(itemField);
                    // A missing item field gives index -1, and the loop then doesn't run at all.
                    // Empty texts are skipped and repeats dropped in order of first appearance: A,
                    // B, A gives A, B.
                    for (int r = 0; r < ds->recordCount() && field >= 0; ++r) {
                        const QString item = ds->value(r, field).toString();
                        if (wanted.contains(ds->value(r, ds->keyField()).toLongLong()) && !item.isEmpty()
                            && !items.contains(item))
                            items << item;
                    }
                }
                QList<Category> tree;
                try {
                    tree = Categories(*m_parts.connection).list(kind);
                } catch (const LedgerError &e) {
                    ErrorReport::show(e.message(), e.detail());
                    return;
                }
                if (items.isEmpty())
                    return;
                // The paths run parallel to the tree, with the unfiled name added last. The
                // position chosen is thus also the position in the tree.
                QStringList paths;
                for (const Category &c : tree)
                    paths << Categories::pathOf(tree, c.id);
                paths << Categories::unfiledName();
                bool ok = false;
                const QString chosen = QInputDialog::getItem(
                    grid->window(), tr("归入分类"), tr("把这 %1 个项目归入：").arg(items.size()), paths, 0, false, &ok);
                if (!ok)
                    return;
                // With 5 categories, positions 0 to 4 give that category's id, while 5 is the
                // unfiled entry and gives nullopt. Adding or sorting paths without doing the same
                // to the tree would file items in the wrong place.
                const qsizetype at = paths.indexOf(chosen);
                const std::optional<qint64> category =
                    at >= 0 && at < tree.size() ? std::optional<qint64>(tree[at].id) : std::nullopt;
                ErrorReport::guard([&] { Categories(*m_parts.connection).file(kind, items, category); });
            });
            // Unlike filing, this rewrites the entries themselves, and only those whose keys were
            // collected. The box offers the items in use but is editable, so a new text can be
            // typed.
            connect(change, &QAction::triggered, this, [this, grid, kind, keys, bySelection] {
                QStringList items;
                try {
                    for (const auto &[item, count] : Categories(*m_parts.connection).itemUse(kind))
                        items << item;
                } catch (const LedgerError &e) {
                    ErrorReport::show(e.message(), e.detail());
                    return;
                }
                bool ok = false;
                const QString item = QInputDialog::getItem(
                    grid->window(), tr("更改项目"),
                    (bySelection ? tr("把选中的 %1 条记录的项目改为：") : tr("把列表中这 %1 条记录的项目改为："))
                        .arg(keys.size()),
                    items, 0, true, &ok);
                if (!ok)
                    return;
                try {
                    const qint64 changed = Categories(*m_parts.connection).setItem(kind, keys, item);
                    // The number shown is what setItem returned, not the number of keys given to
                    // it. The message disappears after 5 seconds.
                    if (m_parts.window)
                        m_parts.window->statusBar()->showMessage(
                            tr("已把 %1 条记录的项目改为“%2”。").arg(changed).arg(item.trimmed()), 5000);
                } catch (const LedgerError &e) {
                    ErrorReport::show(e.message(), e.detail());
                }
            });
        });
    }
}

// A window without a schema object counts as having no categories, so callers need no null test of
// their own.
bool CategoryActions::available() const { return m_parts.schema && m_parts.schema->available("categories"); }

void CategoryActions::showCategories()
{
    // Tested here as well as in the menu, because this method is public and can be called without
    // the menu having been opened.
    if (!available()) {
        ErrorReport::show(m_parts.schema ? m_parts.schema->message() : tr("这个账本没有分类。"));
        return;
    }
    // The pointer is a QPointer: if the window has been destroyed it reads as null, and a new one
    // is made here.
    if (!m_categoriesDialog)
        m_categoriesDialog = new CategoriesDialog(m_parts.connection, m_parts.window);
    CategoriesDialog *dialog = m_categoriesDialog;
    // Only the income page sets the kind. From any other page the window keeps the kind it has.
    if (m_parts.pages && m_parts.pages->currentWidget() == m_parts.incomePage)
        dialog->setKind(Kind::Income);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void CategoryActions::showRules()
{
    if (!available()) {
        ErrorReport::show(m_parts.schema ? m_parts.schema->message() : tr("这个账本没有导入规则。"));
        return;
    }
    if (!m_rulesDialog)
        m_rulesDialog = new RulesDialog(m_parts.connection, m_parts.window);
    RulesDialog *dialog = m_rulesDialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// The current year is only the starting value of a new window. One that already exists keeps its
// kind, year and month until the user or setPeriod changes them.
void CategoryActions::showSums()
{
    if (!available()) {
        ErrorReport::show(m_parts.schema ? m_parts.schema->message() : tr("这个账本没有分类。"));
        return;
    }
    if (!m_sumsDialog)
        m_sumsDialog = new CategorySumsDialog(
            m_parts.connection, QDate::currentDate().year(),
            [this](Kind kind, int year, int month, const QString &item) { showEntries(kind, year, month, item); },
            m_parts.window);
    m_sumsDialog->show();
    m_sumsDialog->raise();
    m_sumsDialog->activateWindow();
}

// Month 0 leads to showAll, which is not given the year. For a single month, say 2024 and 3, the
// page's boxes are filled with "2024" and "3" before showMonth is called, as it takes no
// arguments.
void CategoryActions::showEntries(Kind kind, int year, int month, const QString &item)
{
    LedgerPage *page = kind == Kind::Income ? m_parts.incomePage : m_parts.expensePage;
    if (!page)
        return;
    m_parts.pages->setCurrentWidget(page);
    const bool shown = ErrorReport::guard([&] {
        if (month == 0) {
            page->showAll();
        } else {
            page->yearField()->setText(QString::number(year));
            page->monthField()->setCurrentText(QString::number(month));
            page->showMonth();
        }
    });
    // If loading failed, the grid still holds other rows, so no filter is put on them.
    if (!shown)
        return;
    DbGrid *grid = page->grid();
    const QList<GridColumn> &columns = grid->columns();
    // The column is looked up by its field, so the filter doesn't depend on the column order. An
    // empty item sets the first flag of the filter value, which tells a search for blank items
    // from one for a text.
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c].field == page->design().itemField)
            grid->model()->setFilter(c, GridArrangement::FilterValue{item.isEmpty(), item, false});
}
