/*
 * Shows the expense and income categories as two trees, with the items filed under them, and lets
 * the user rearrange both. Buttons, Ctrl+arrow keys and drops all end in change(), which writes
 * through a short-lived Categories object on the shared connection and then has reload() build
 * both trees anew from the ledger. The trees are thus a mere view, and a row pointer is dead after
 * any change: methods copy the id or item name out of the row first and use choose() to find the
 * row again afterwards.
 */
#include "categoriesdialog.h"

#include "store/categories/categories.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"
#include "ui/common/confirmation.h"
#include "ui/common/errorreport.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using Kind = Aggregates::Kind;

namespace {

// An index into m_trees, not a tab number: income has slot 0 although its tab comes second.
int slotOf(Kind kind) { return kind == Kind::Income ? 0 : 1; }

// Which role holds a value tells what a row is. The row 未分类 has neither IdRole nor ItemRole, so
// both tests are false for it, as they are for a null row.
bool isCategory(const QTreeWidgetItem *row) { return row && row->data(0, CategoriesDialog::IdRole).isValid(); }
bool isItem(const QTreeWidgetItem *row) { return row && row->data(0, CategoriesDialog::ItemRole).isValid(); }

} // namespace

CategoriesDialog::CategoriesDialog(LedgerConnection *connection, QWidget *parent)
    : QDialog(parent), m_connection(connection)
{
    setWindowTitle(tr("分类"));
    setObjectName(QStringLiteral("categoriesDialog"));
    m_tabs = new QTabWidget(this);
    for (Kind kind : {Kind::Expense, Kind::Income}) {
        auto *tree = new QTreeWidget(m_tabs);
        tree->setColumnCount(2);
        tree->setHeaderLabels({tr("分类与项目"), tr("记录")});
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree->header()->setStretchLastSection(false);
        tree->setDragDropMode(QAbstractItemView::InternalMove);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        // Drops arrive at the viewport and key presses at the tree itself, so eventFilter() has to
        // be installed on both.
        tree->viewport()->installEventFilter(this);
        tree->installEventFilter(this);
        tree->setAccessibleName(kind == Kind::Income ? tr("收入分类") : tr("支出分类"));
        m_trees[slotOf(kind)] = tree;
        m_tabs->addTab(tree, kind == Kind::Income ? tr("收入") : tr("支出"));
        connect(tree, &QTreeWidget::currentItemChanged, this, &CategoriesDialog::updateButtons);
    }
    // Connected after the tabs are added: the first addTab() already changes the current tab, and
    // updateButtons() needs the buttons that are made below.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CategoriesDialog::updateButtons);

    m_add = new QPushButton(tr("添加分类(&A)"), this);
    m_addChild = new QPushButton(tr("添加子分类(&S)"), this);
    m_rename = new QPushButton(tr("重命名(&R)"), this);
    m_delete = new QPushButton(tr("删除(&D)"), this);
    m_merge = new QPushButton(tr("合并项目(&M)…"), this);
    connect(m_add, &QPushButton::clicked, this, [this] { addCategory(false); });
    connect(m_addChild, &QPushButton::clicked, this, [this] { addCategory(true); });
    connect(m_rename, &QPushButton::clicked, this, &CategoriesDialog::renameChosen);
    connect(m_delete, &QPushButton::clicked, this, &CategoriesDialog::deleteChosen);
    connect(m_merge, &QPushButton::clicked, this, &CategoriesDialog::mergeChosen);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_add, m_addChild, m_rename, m_delete, m_merge})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(m_tabs, 1);
    row->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(close);
    resize(560, 480);

    // Either signal can come while a question of this dialog is open, and reload() then deletes
    // every row. Methods must not use a row pointer after such a question.
    connect(connection, &LedgerConnection::changed, this, &CategoriesDialog::reload);
    connect(connection, &LedgerConnection::changedElsewhere, this, &CategoriesDialog::reload);
    reload();
}

QTreeWidget *CategoriesDialog::tree(Kind kind) const { return m_trees[slotOf(kind)]; }

void CategoriesDialog::setKind(Kind kind) { m_tabs->setCurrentWidget(tree(kind)); }

Kind CategoriesDialog::kind() const { return m_tabs->currentWidget() == m_trees[0] ? Kind::Income : Kind::Expense; }

void CategoriesDialog::reload()
{
    fill(Kind::Expense);
    fill(Kind::Income);
    updateButtons();
}

// Rebuilds one tree in a fixed order: categories, then 未分类, then items. Other methods rely on
// categories standing before everything else on their level.
void CategoriesDialog::fill(Kind kind)
{
    QTreeWidget *t = tree(kind);
    // The row chosen stays chosen across the reading.
    const QTreeWidgetItem *was = t->currentItem();
    // Copied as values, because clear() below deletes the row they come from.
    const QVariant wasId = was ? was->data(0, IdRole) : QVariant();
    const QVariant wasItem = was ? was->data(0, ItemRole) : QVariant();
    QSet<QString> open;
    // The key is "12|" for the category with id 12 and "|true" for 未分类. Item rows would share the
    // key "|", but they have no children to open.
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if ((*it)->isExpanded())
            open.insert((*it)->data(0, IdRole).toString() + u'|' + (*it)->data(0, UnfiledRole).toString());
    // After a successful fill 未分类 is always there, so this is true only for the first one, or
    // after a read that failed and left the tree empty.
    const bool first = t->topLevelItemCount() == 0;
    t->clear();
    QList<Category> all;
    QHash<QString, qint64> filed;
    QList<QPair<QString, qint64>> use;
    try {
        const Categories categories(*m_connection);
        all = categories.list(kind);
        filed = categories.filings(kind);
        use = categories.itemUse(kind);
    } catch (const LedgerError &e) {
        ErrorReport::show(e.message(), e.detail());
        return;
    }
    QHash<qint64, QTreeWidgetItem *> rows;
    for (const Category &c : all) {
        // Only categories already met are in `rows`, so parents have to come before their children
        // in the list; a child met too early would be put at the top level.
        QTreeWidgetItem *parent = c.parent ? rows.value(*c.parent) : nullptr;
        auto *row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
        row->setText(0, c.name);
        row->setData(0, IdRole, qlonglong(c.id));
        QFont bold = row->font(0);
        bold.setBold(true);
        row->setFont(0, bold);
        rows.insert(c.id, row);
    }
    auto *unfiled = new QTreeWidgetItem(t);
    unfiled->setText(0, Categories::unfiledName());
    unfiled->setData(0, UnfiledRole, true);
    unfiled->setFlags(unfiled->flags() & ~Qt::ItemIsDragEnabled);
    unfiled->setForeground(0, palette().placeholderText());
    // Every item of the entries, and those filed that no entry has now.
    QList<QPair<QString, qint64>> items = use;
    // With use {A: 3} and filings for A and B, B is added with a count of 0 and so stays visible
    // and can be refiled. These extra items come in hash order, which is not fixed.
    QSet<QString> seen;
    for (const auto &[item, count] : use)
        seen.insert(item);
    for (auto it = filed.cbegin(); it != filed.cend(); ++it)
        if (!seen.contains(it.key()))
            items.append({it.key(), 0});
    for (const auto &[item, count] : items) {
        // An item without a filing looks up -1, which is expected to match no category, and falls
        // to 未分类. So does one filed under an id that has no row.
        QTreeWidgetItem *parent = rows.value(filed.value(item, -1), unfiled);
        auto *row = new QTreeWidgetItem(parent);
        row->setText(0, item);
        row->setText(1, tr("%1 条").arg(count));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setData(0, ItemRole, item);
        row->setFlags(row->flags() & ~Qt::ItemIsDropEnabled);
    }
    for (QTreeWidgetItemIterator it(t); *it; ++it) {
        const QString key = (*it)->data(0, IdRole).toString() + u'|' + (*it)->data(0, UnfiledRole).toString();
        // The first fill opens the categories that have children; later fills open just what was
        // open before, so a newly added category starts closed.
        if (first ? !isItem(*it) && (*it)->childCount() > 0 && !(*it)->data(0, UnfiledRole).toBool()
                  : open.contains(key))
            (*it)->setExpanded(true);
        // Categories are matched by id and so stay chosen through a renaming. The isValid() tests
        // matter: two empty variants compare equal, and without them a chosen item would match
        // every row that has no id.
        if ((wasId.isValid() && (*it)->data(0, IdRole) == wasId)
            || (wasItem.isValid() && (*it)->data(0, ItemRole) == wasItem))
            t->setCurrentItem(*it);
    }
    if (first)
        unfiled->setExpanded(true);
    t->resizeColumnToContents(1);
}

// Null when the tab has no current row. The pointer holds only until the next reload().
QTreeWidgetItem *CategoriesDialog::chosen() const { return tree(kind())->currentItem(); }

std::optional<qint64> CategoriesDialog::chosenCategory() const
{
    const QTreeWidgetItem *row = chosen();
    if (isCategory(row))
        return row->data(0, IdRole).toLongLong();
    return std::nullopt;
}

// 添加分类 is left out because it needs no chosen row. On 未分类, or with no row chosen, the other four
// are off.
void CategoriesDialog::updateButtons()
{
    const QTreeWidgetItem *row = chosen();
    m_addChild->setEnabled(isCategory(row));
    m_rename->setEnabled(isCategory(row));
    m_delete->setEnabled(isCategory(row));
    m_merge->setEnabled(isItem(row));
}

// Runs one write and reports a LedgerError to the user; other exceptions pass through. The trees
// are read again on failure too, so that they show what the ledger really holds. True means
// `write` did not throw.
bool CategoriesDialog::change(const std::function<void()> &write)
{
    try {
        write();
    } catch (const LedgerError &e) {
        ErrorReport::show(e.message(), e.detail());
        reload();
        return false;
    }
    reload();
    return true;
}

void CategoriesDialog::choose(std::optional<qint64> category, const QString &item)
{
    QTreeWidget *t = tree(kind());
    // isCategory() is needed beside the id, since rows without an id read as 0. When nothing
    // matches, the selection that fill() restored stays.
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if ((category && (*it)->data(0, IdRole).toLongLong() == *category && isCategory(*it))
            || (!item.isEmpty() && (*it)->data(0, ItemRole).toString() == item)) {
            t->setCurrentItem(*it);
            t->scrollToItem(*it);
            return;
        }
}

void CategoriesDialog::addCategory(bool underChosen)
{
    // No parent means the top level. The check that follows keeps a request for a subcategory from
    // turning into a top-level one when no category is chosen.
    const std::optional<qint64> parent = underChosen ? chosenCategory() : std::nullopt;
    if (underChosen && !parent)
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, underChosen ? tr("添加子分类") : tr("添加分类"), tr("分类名称："),
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    qint64 id = 0;
    // The name goes to add() as typed; a LedgerError thrown there is shown by change(), and `id`
    // is used only after a success.
    if (change([&] { id = Categories(*m_connection).add(kind(), parent, name); }))
        choose(id);
}

void CategoriesDialog::renameChosen()
{
    // Taken before the input box opens, as the rows may be rebuilt while it is up.
    const std::optional<qint64> id = chosenCategory();
    if (!id)
        return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("重命名分类"), tr("新的名称："), QLineEdit::Normal, chosen()->text(0), &ok);
    if (ok && change([&] { Categories(*m_connection).rename(kind(), *id, name); }))
        choose(id);
}

void CategoriesDialog::deleteChosen()
{
    const std::optional<qint64> id = chosenCategory();
    if (!id)
        return;
    const QTreeWidgetItem *row = chosen();
    // For the question only: a subcategory names its parent, a top-level category names 未分类. What
    // happens to the contents is up to Categories::remove().
    const QString to = row->parent() ? tr("“%1”").arg(row->parent()->text(0)) : Categories::unfiledName();
    if (!Confirmation::confirm(this, tr("删除分类“%1”？它下面的项目和分类将归入%2。").arg(row->text(0), to)))
        return;
    change([&] { Categories(*m_connection).remove(kind(), *id); });
}

void CategoriesDialog::mergeChosen()
{
    const QTreeWidgetItem *row = chosen();
    if (!isItem(row))
        return;
    const QString from = row->data(0, ItemRole).toString();
    QStringList others;
    // Offers the other items of the same kind, including those shown with 0 entries.
    for (QTreeWidgetItemIterator it(tree(kind())); *it; ++it)
        if (isItem(*it) && (*it)->data(0, ItemRole).toString() != from)
            others << (*it)->data(0, ItemRole).toString();
    others.sort();
    bool ok = false;
    // The box is editable, so a name outside the list can be typed. It is trimmed in each later
    // use, so that the question, the merge and choose() agree on the same text.
    const QString into =
        QInputDialog::getItem(this, tr("合并项目"), tr("把“%1”并入：").arg(from), others, 0, true, &ok);
    if (!ok || into.trimmed().isEmpty())
        return;
    qint64 count = 0;
    try {
        // Read from the ledger just for the question; if that fails, nothing has been changed and
        // the merge is given up.
        count = Categories(*m_connection).entriesOf(kind(), from);
    } catch (const LedgerError &e) {
        ErrorReport::show(e.message(), e.detail());
        return;
    }
    if (!Confirmation::confirm(
            this,
            tr("把“%1”的 %2 条记录改为“%3”？可以用 编辑 › 撤销 一步撤回。").arg(from).arg(count).arg(into.trimmed())))
        return;
    if (change([&] { Categories(*m_connection).merge(kind(), from, into.trimmed()); }))
        choose(std::nullopt, into.trimmed());
}

// Moves the chosen category by one place among its siblings; `by` is -1 or +1.
void CategoriesDialog::moveChosen(int by)
{
    QTreeWidgetItem *row = chosen();
    const std::optional<qint64> id = chosenCategory();
    if (!id)
        return;
    QTreeWidgetItem *parent = row->parent();
    int index = 0;
    // Among the categories of its level only (items and 未分类 come after them).
    QList<QTreeWidgetItem *> siblings;
    for (int i = 0; i < (parent ? parent->childCount() : row->treeWidget()->topLevelItemCount()); ++i) {
        QTreeWidgetItem *s = parent ? parent->child(i) : row->treeWidget()->topLevelItem(i);
        if (isCategory(s))
            siblings << s;
    }
    // For B in A, B, C, +1 gives index 2 and -1 gives index 0. A with -1 gives -1 and C with +1
    // gives 3, and both are turned down below.
    index = int(siblings.indexOf(row)) + by;
    if (index < 0 || index >= siblings.size())
        return;
    const std::optional<qint64> parentId =
        parent ? std::optional<qint64>(parent->data(0, IdRole).toLongLong()) : std::nullopt;
    if (change([&] { Categories(*m_connection).move(kind(), *id, parentId, index); }))
        choose(id);
}

// Moves a category out of its parent to the place right after it, on the parent's level. A
// top-level category stays where it is.
void CategoriesDialog::outdentChosen()
{
    QTreeWidgetItem *row = chosen();
    const std::optional<qint64> id = chosenCategory();
    if (!id || !row->parent())
        return;
    QTreeWidgetItem *grand = row->parent()->parent();
    const std::optional<qint64> to = grand ? std::optional<qint64>(grand->data(0, IdRole).toLongLong()) : std::nullopt;
    // If the parent is row 1 of its level, the index is 2. Plain row numbers will do, because
    // fill() puts categories before items and 未分类.
    const int index =
        grand ? grand->indexOfChild(row->parent()) + 1 : row->treeWidget()->indexOfTopLevelItem(row->parent()) + 1;
    if (change([&] { Categories(*m_connection).move(kind(), *id, to, index); }))
        choose(id);
}

// Puts the category under the one directly above it on the same level. The first of a level has
// none above; `above` is then null and isCategory() ends the method.
void CategoriesDialog::indentChosen()
{
    QTreeWidgetItem *row = chosen();
    const std::optional<qint64> id = chosenCategory();
    if (!id)
        return;
    QTreeWidgetItem *parent = row->parent();
    const int at = parent ? parent->indexOfChild(row) : row->treeWidget()->indexOfTopLevelItem(row);
    QTreeWidgetItem *above =
        at > 0 ? (parent ? parent->child(at - 1) : row->treeWidget()->topLevelItem(at - 1)) : nullptr;
    if (!isCategory(above))
        return;
    const qint64 to = above->data(0, IdRole).toLongLong();
    // The index is 1048576 instead of a count of the new parent's children, so this relies on
    // move() to accept an index past the end.
    if (change([&] { Categories(*m_connection).move(kind(), *id, to, 1 << 20); }))
        choose(id);
}

void CategoriesDialog::drop(QTreeWidgetItem *moved, QTreeWidgetItem *target)
{
    // Onto an item: onto the category it is filed under.
    if (isItem(target))
        target = target->parent();
    // `to` is empty both for 未分类 and for the blank area below the rows. An item becomes unfiled in
    // either case, but a category moves to the top level only from the blank area and ignores a
    // drop on 未分类.
    const bool toUnfiled = target && target->data(0, UnfiledRole).toBool();
    const std::optional<qint64> to =
        isCategory(target) ? std::optional<qint64>(target->data(0, IdRole).toLongLong()) : std::nullopt;
    if (isItem(moved)) {
        const QString item = moved->data(0, ItemRole).toString();
        if (change([&] { Categories(*m_connection).file(kind(), {item}, to); }))
            choose(std::nullopt, item);
    } else if (isCategory(moved) && !toUnfiled) {
        const qint64 id = moved->data(0, IdRole).toLongLong();
        // Reached when a category is dropped on an item filed directly under it: the target was
        // replaced by the category itself above.
        if (to == id)
            return;
        if (change([&] { Categories(*m_connection).move(kind(), id, to, 1 << 20); }))
            choose(id);
    }
}

bool CategoriesDialog::eventFilter(QObject *object, QEvent *event)
{
    for (QTreeWidget *t : m_trees) {
        // Events can arrive while the constructor is still making the trees, when a slot may be
        // empty.
        if (!t)
            continue;
        if (object == t->viewport() && event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            // The event was sent to the viewport, so its position is already in the coordinates
            // itemAt() expects. Over the blank area the target is null.
            QTreeWidgetItem *target = t->itemAt(drop->position().toPoint());
            QTreeWidgetItem *moved = t->currentItem();
            // The tree itself never moves a row: the ledger does, then the tree is read again.
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            // The local variable `drop` hides the method of that name, hence `this->`.
            if (moved && moved != target)
                this->drop(moved, target);
            return true;
        }
        if (object == t && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Only Ctrl alone counts; with Shift added, the key goes on to the tree. A handled
            // arrow returns true so that the tree does not also move its current row.
            if (key->modifiers() != Qt::ControlModifier)
                continue;
            switch (key->key()) {
            case Qt::Key_Up: moveChosen(-1); return true;
            case Qt::Key_Down: moveChosen(+1); return true;
            case Qt::Key_Left: outdentChosen(); return true;
            case Qt::Key_Right: indentChosen(); return true;
            default: break;
            }
        }
    }
    return QDialog::eventFilter(object, event);
}

// The tree as text, closed branches included, with two spaces for each level: an item with 3
// entries under a top-level category gives its name indented by two spaces and then "3 条".
// Categories have no count.
QStringList CategoriesDialog::lines(Kind kind) const
{
    QStringList list;
    for (QTreeWidgetItemIterator it(tree(kind)); *it; ++it) {
        int depth = 0;
        for (const QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            ++depth;
        QString line = QString(depth * 2, u' ') + (*it)->text(0);
        if (!(*it)->text(1).isEmpty())
            line += u' ' + (*it)->text(1);
        list << line;
    }
    return list;
}
