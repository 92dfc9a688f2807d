/*
 * Keeps the tree of categories for income and for expense, and the filings that tie an item's text
 * to one category. Both live in the ledger's own tables. Changing methods first read the whole
 * tree with list(), check the request against that copy and refuse with a LedgerError before
 * anything is written. The writes then go through OwnRows inside one transaction, under a label
 * given to the connection's history. fileInStep() is the exception: it opens no transaction and
 * sets no label. Where listeners are told of a change, announce() does it after the commit.
 */
#include "categories.h"

#include "ownrows.h"

#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/ledgererror.h"

#include <QSet>

namespace {

using Kind = Aggregates::Kind;

// The kind column appears in both tables, so one item text can be filed separately for income and
// for expense.
const QString CategoryTable = QStringLiteral("category");
const QString FilingTable = QStringLiteral("item_category");
const QStringList CategoryColumns{QStringLiteral("id"), QStringLiteral("kind"), QStringLiteral("parent"),
                                  QStringLiteral("name"), QStringLiteral("position")};
const QStringList FilingColumns{QStringLiteral("kind"), QStringLiteral("item"), QStringLiteral("category")};

// Each refusal is thrown before labelStep() and before the first write of its method, so a refused
// request has changed no row and labelled no step.
LedgerError refused(const QString &why) { return LedgerError(LedgerError::Kind::BadValue, why); }

QVariantMap categoryKey(qint64 id) { return {{QStringLiteral("id"), qlonglong(id)}}; }
QVariantMap filingKey(Kind kind, const QString &item)
{
    return {{QStringLiteral("kind"), Categories::kindKey(kind)}, {QStringLiteral("item"), item}};
}
// No parent becomes an invalid QVariant, the same form that list() reads back as a top category.
QVariant parentValue(std::optional<qint64> parent) { return parent ? QVariant(qlonglong(*parent)) : QVariant(); }

// The pointer leads into the given list and holds only while that list lives unchanged; it is null
// for an id that is not there.
const Category *find(const QList<Category> &all, qint64 id)
{
    for (const Category &c : all)
        if (c.id == id)
            return &c;
    return nullptr;
}

// 1 for a top category.
int depthOf(const QList<Category> &all, qint64 id)
{
    int depth = 0;
    // Counts the steps up to the top: for 4 over 7 over 9, the depth of 9 is 3. An unknown id
    // gives 0. The bound on depth ends the walk even if the parents form a ring.
    for (const Category *c = find(all, id); c && depth <= all.size(); c = c->parent ? find(all, *c->parent) : nullptr)
        ++depth;
    return depth;
}

// How many levels the category and those under it take (1: none under it).
int heightOf(const QList<Category> &all, qint64 id, int guard = 0)
{
    int height = 1;
    if (guard > all.size())
        return height;
    // The deepest branch decides: a category with one plain child and one child that has a child
    // of its own is 3 high. An empty parent never equals an id, so top categories are not taken
    // for children.
    for (const Category &c : all)
        if (c.parent == id)
            height = std::max(height, 1 + heightOf(all, c.id, guard + 1));
    return height;
}

// A category counts as within itself, which is what lets move() refuse both the category itself
// and anything below it with one test.
bool isWithin(const QList<Category> &all, qint64 id, qint64 ancestor)
{
    int guard = 0;
    for (const Category *c = find(all, id); c && guard++ <= all.size(); c = c->parent ? find(all, *c->parent) : nullptr)
        if (c->id == ancestor)
            return true;
    return false;
}

// An empty parent selects the top categories, and an id as parent selects its children. With
// except left empty no category is left out. The order of the given list is kept, so a result from
// list() comes by position.
QList<Category> siblingsOf(const QList<Category> &all, std::optional<qint64> parent, std::optional<qint64> except = {})
{
    QList<Category> list;
    for (const Category &c : all)
        if (c.parent == parent && c.id != except)
            list << c;
    return list;
}

// Trimming comes first, so blanks at the ends neither count towards the length nor get past the
// check for an empty name. Callers must store the returned text, not what they passed in. The
// length is in UTF-16 units, so a character outside the basic plane counts as two.
QString checkedName(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        throw refused(QStringLiteral("分类名称不能为空。"));
    if (name.size() > Categories::MaxNameLength)
        throw refused(QStringLiteral("分类名称最多 %1 个字，“%2”太长了。").arg(Categories::MaxNameLength).arg(name));
    // pathOf() returns this text for an item without a category, so a real category of that name
    // could not be told from none.
    if (name == Categories::unfiledName())
        throw refused(QStringLiteral("“未分类”留给还没有归类的项目，请换一个名称。"));
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            throw refused(QStringLiteral("分类名称里不能有换行或控制字符。"));
    return name;
}

// Names need to differ only among the children of one parent, and the comparison is exact, so
// upper and lower case make different names. Pass the category's own id as except when it is being
// renamed or moved, or it may clash with itself.
void checkUnique(const QList<Category> &all, std::optional<qint64> parent, const QString &name,
                 std::optional<qint64> except = {})
{
    for (const Category &c : siblingsOf(all, parent, except))
        if (c.name == name) {
            // The parent can be dereferenced because list() clears a parent it does not find, so a
            // sibling that still has one has a parent in the list.
            if (parent)
                throw refused(QStringLiteral("“%1”下已经有名为“%2”的分类。").arg(find(all, *parent)->name, name));
            throw refused(QStringLiteral("已经有名为“%1”的顶层分类。").arg(name));
        }
}

} // namespace

Categories::Categories(LedgerConnection &connection) : m_connection(connection) {}

QString Categories::unfiledName() { return QStringLiteral("未分类"); }

// These words are stored in the kind column and compared in the queries, so rows written under one
// spelling are not found under another.
QString Categories::kindKey(Kind kind)
{
    return kind == Kind::Income ? QStringLiteral("income") : QStringLiteral("expense");
}

QList<Category> Categories::list(Kind kind) const
{
    // The id settles the order of categories with equal positions, so the result is the same on
    // each read.
    const LedgerBackend::Rows rows = StoreInternal::backend(m_connection)
                                         .run(QStringLiteral("SELECT id, parent, name, position FROM category WHERE "
                                                             "kind = ? ORDER BY position, id"),
                                              {kindKey(kind)});
    QList<Category> flat;
    for (const auto &r : rows) {
        Category c;
        c.id = r[0].toLongLong();
        if (r[1].isValid())
            c.parent = r[1].toLongLong();
        c.name = r[2].toString();
        c.position = r[3].toLongLong();
        flat << c;
    }
    // A category whose parent is gone (the shell may leave one) stands at the top.
    QSet<qint64> ids;
    // The set holds ids of this kind only, so a parent that belongs to the other kind counts as
    // gone too. The reset changes the list in memory; the stored row stays as it is.
    for (const Category &c : flat)
        ids.insert(c.id);
    for (Category &c : flat)
        if (c.parent && (!ids.contains(*c.parent) || *c.parent == c.id))
            c.parent.reset();
    // Parents before children, each level by position: a walk from the top.
    QList<Category> ordered;
    QSet<qint64> placed;
    std::function<void(std::optional<qint64>, int)> walk = [&](std::optional<qint64> parent, int depth) {
        if (depth > MaxDepth + flat.size())
            return;
        // Rows were read by position and are scanned in that order, so siblings keep it. Each
        // category is placed before the walk goes down to its children, and the placed set keeps
        // it from being added twice.
        for (const Category &c : flat)
            if (c.parent == parent && !placed.contains(c.id)) {
                placed.insert(c.id);
                ordered << c;
                walk(c.id, depth + 1);
            }
    };
    walk(std::nullopt, 1);
    // A loop the shell made: its members stand at the top.
    for (Category c : flat)
        if (!placed.contains(c.id)) {
            // The walk from the top never reaches a ring, nor anything hanging from it. With A
            // under B, B under A and C under A, all three come out here without a parent, so the
            // result has no rings left.
            c.parent.reset();
            ordered << c;
        }
    return ordered;
}

// The join drops a filing whose category is gone or belongs to the other kind, so such an item
// counts as unfiled for the callers.
QHash<QString, qint64> Categories::filings(Kind kind) const
{
    const LedgerBackend::Rows rows = StoreInternal::backend(m_connection)
                                         .run(QStringLiteral("SELECT f.item, f.category FROM item_category f JOIN "
                                                             "category c ON c.id = f.category AND c.kind = f.kind "
                                                             "WHERE f.kind = ?"),
                                              {kindKey(kind)});
    QHash<QString, qint64> map;
    map.reserve(qsizetype(rows.size()));
    for (const auto &r : rows)
        map.insert(r[0].toString(), r[1].toLongLong());
    return map;
}

// Gives each distinct item text with its number of entries, the most used first and ties by text.
// Entries with a NULL or empty item are left out.
QList<QPair<QString, qint64>> Categories::itemUse(Kind kind) const
{
    const Aggregates::TableColumns &t = Aggregates::columnsOf(kind);
    const QString item = QString::fromUtf8(t.item);
    // Table and column names cannot be bound as SQL parameters, so they are put into the text;
    // they come from Aggregates::columnsOf(), not from user input.
    const LedgerBackend::Rows rows =
        StoreInternal::backend(m_connection)
            .run(QStringLiteral("SELECT %1, count(*) FROM %2 WHERE %1 IS NOT NULL AND %1 <> '' GROUP BY %1 "
                                "ORDER BY count(*) DESC, %1")
                     .arg(item, QString::fromLatin1(t.table)));
    QList<QPair<QString, qint64>> list;
    list.reserve(qsizetype(rows.size()));
    for (const auto &r : rows)
        list.append({r[0].toString(), r[1].toLongLong()});
    return list;
}

QString Categories::pathOf(const QList<Category> &categories, std::optional<qint64> id)
{
    QStringList names;
    int guard = 0;
    // Climbs from the category to the top and puts each name in front, so the path reads from the
    // top down. No id, or one that is not in the list, leaves the names empty and gives the
    // unfiled name.
    for (const Category *c = id ? find(categories, *id) : nullptr; c && guard++ <= categories.size();
         c = c->parent ? find(categories, *c->parent) : nullptr)
        names.prepend(c->name);
    return names.isEmpty() ? unfiledName() : names.join(QStringLiteral(" › "));
}

qint64 Categories::add(Kind kind, std::optional<qint64> parent, const QString &text)
{
    const QString name = checkedName(text);
    OwnRows rows(m_connection);
    // Opened before list(), so the checks and the write that relies on them belong to one
    // transaction.
    LedgerBackend::Transaction transaction(rows.backend());
    const QList<Category> all = list(kind);
    if (parent) {
        if (!find(all, *parent))
            throw refused(QStringLiteral("上级分类已不在了（可能在别处被删除），没有添加。"));
        if (depthOf(all, *parent) >= MaxDepth)
            throw refused(
                QStringLiteral("分类最多 %1 级，“%2”下不能再加分类。").arg(MaxDepth).arg(pathOf(all, parent)));
    }
    checkUnique(all, parent, name);
    // A new category goes last among its siblings: after positions 1 and 4 it gets 5, and the
    // first one under a parent gets 1. Gaps do no harm, since only the order of positions is used.
    qint64 position = 0;
    for (const Category &c : siblingsOf(all, parent))
        position = std::max(position, c.position);
    m_connection.history()->labelStep(QStringLiteral("添加分类“%1”").arg(name));
    const qint64 id = rows.insertWithNewId(CategoryTable, CategoryColumns,
                                           {{QStringLiteral("kind"), kindKey(kind)},
                                            {QStringLiteral("parent"), parentValue(parent)},
                                            {QStringLiteral("name"), name},
                                            {QStringLiteral("position"), qlonglong(position + 1)}});
    transaction.commit();
    announce(false, kind);
    return id;
}

void Categories::rename(Kind kind, qint64 id, const QString &text)
{
    const QString name = checkedName(text);
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    const QList<Category> all = list(kind);
    const Category *c = find(all, id);
    if (!c)
        throw refused(QStringLiteral("这个分类已不在了（可能在别处被删除）。"));
    // An unchanged name, compared after trimming, ends here without a label, a write or a commit.
    if (c->name == name)
        return;
    checkUnique(all, c->parent, name, id);
    m_connection.history()->labelStep(QStringLiteral("把分类“%1”改名为“%2”").arg(c->name, name));
    rows.write(CategoryTable, CategoryColumns, categoryKey(id),
               QStringLiteral("UPDATE category SET name = ? WHERE id = ?"), {name, qlonglong(id)});
    transaction.commit();
}

void Categories::move(Kind kind, qint64 id, std::optional<qint64> parent, int index)
{
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    const QList<Category> all = list(kind);
    const Category *c = find(all, id);
    if (!c)
        throw refused(QStringLiteral("这个分类已不在了（可能在别处被删除）。"));
    if (parent) {
        if (!find(all, *parent))
            throw refused(QStringLiteral("目标分类已不在了（可能在别处被删除），没有移动。"));
        if (isWithin(all, *parent, id))
            throw refused(QStringLiteral("不能把“%1”移到它自己或它下面的分类之下。").arg(c->name));
        // The whole branch moves along, so its height counts as well: a branch 2 high put under a
        // parent at level 2 reaches level 4.
        if (depthOf(all, *parent) + heightOf(all, id) > MaxDepth)
            throw refused(QStringLiteral("分类最多 %1 级，把“%2”移到“%3”下会超过，没有移动。")
                              .arg(MaxDepth)
                              .arg(c->name, pathOf(all, parent)));
    }
    checkUnique(all, parent, c->name, id);
    // The moved category is taken out first, so index counts places among the other children of
    // the target. A value outside the range is clamped to the first or last place.
    QList<Category> siblings = siblingsOf(all, parent, id);
    index = std::clamp(index, 0, int(siblings.size()));
    siblings.insert(index, *c);
    m_connection.history()->labelStep(QStringLiteral("移动分类“%1”").arg(c->name));
    rows.write(CategoryTable, CategoryColumns, categoryKey(id),
               QStringLiteral("UPDATE category SET parent = ? WHERE id = ?"), {parentValue(parent), qlonglong(id)});
    // Positions are renumbered from 1 and only differing rows are written, besides the moved one.
    // With siblings at 1, 2 and 5 and the moved category put at index 1, the first stays, the
    // moved one gets 2, and the others get 3 and 4. The children left under the old parent keep
    // their numbers, gap included.
    for (int i = 0; i < siblings.size(); ++i)
        if (siblings[i].position != i + 1 || siblings[i].id == id)
            rows.write(CategoryTable, CategoryColumns, categoryKey(siblings[i].id),
                       QStringLiteral("UPDATE category SET position = ? WHERE id = ?"),
                       {qlonglong(i + 1), qlonglong(siblings[i].id)});
    transaction.commit();
    announce(false, kind);
}

void Categories::remove(Kind kind, qint64 id)
{
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    const QList<Category> all = list(kind);
    const Category *c = find(all, id);
    if (!c)
        throw refused(QStringLiteral("这个分类已不在了（可能在别处被删除）。"));
    const Category gone = *c;
    m_connection.history()->labelStep(QStringLiteral("删除分类“%1”").arg(gone.name));
    // Its items go to its parent (to 未分类 when it has none).
    const LedgerBackend::Rows filed =
        rows.backend().run(QStringLiteral("SELECT item FROM item_category WHERE kind = ? AND category = ?"),
                           {kindKey(kind), qlonglong(id)});
    for (const auto &r : filed) {
        const QVariantMap key = filingKey(kind, r[0].toString());
        // The parent is the one list() gave, so a stored parent that no longer exists counts as
        // none, and the items become unfiled.
        if (gone.parent)
            rows.write(FilingTable, FilingColumns, key,
                       QStringLiteral("UPDATE item_category SET category = ? WHERE kind = ? AND item = ?"),
                       {qlonglong(*gone.parent), kindKey(kind), r[0].toString()});
        else
            rows.remove(FilingTable, FilingColumns, key);
    }
    // Its children go up one level, after their new siblings.
    qint64 position = 0;
    QSet<QString> names;
    for (const Category &s : siblingsOf(all, gone.parent, id)) {
        position = std::max(position, s.position);
        names.insert(s.name);
    }
    for (const Category &child : siblingsOf(all, id)) {
        QString name = child.name;
        // A child whose name is taken at the new level gets the first free number: with “Food” and
        // “Food (2)” there already, “Food” becomes “Food (3)”. Each name given is added to the
        // set, so a later child cannot take it again.
        for (int n = 2; names.contains(name); ++n)
            name = child.name + QStringLiteral(" (%1)").arg(n);
        names.insert(name);
        rows.write(CategoryTable, CategoryColumns, categoryKey(child.id),
                   QStringLiteral("UPDATE category SET parent = ?, position = ?, name = ? WHERE id = ?"),
                   {parentValue(gone.parent), qlonglong(++position), name, qlonglong(child.id)});
    }
    // Deleted last, once the filings and children read above have been pointed elsewhere or
    // removed.
    rows.remove(CategoryTable, CategoryColumns, categoryKey(id));
    transaction.commit();
    announce(false, kind);
}

// Without a category the items' filings are only removed, which makes them unfiled.
void Categories::file(Kind kind, const QStringList &items, std::optional<qint64> category)
{
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    const QList<Category> all = list(kind);
    if (category && !find(all, *category))
        throw refused(QStringLiteral("这个分类已不在了（可能在别处被删除），没有归类。"));
    const QString target = pathOf(all, category);
    // The two-argument arg() fills both places in one pass, so a “%2” inside the item's own text
    // is not replaced.
    m_connection.history()->labelStep(items.size() == 1
                                          ? QStringLiteral("把“%1”归入“%2”").arg(items.first(), target)
                                          : QStringLiteral("把 %1 个项目归入“%2”").arg(items.size()).arg(target));
    for (const QString &item : items) {
        const QVariantMap key = filingKey(kind, item);
        // Removing first makes the same code serve new and already filed items, and an item that
        // occurs twice in the list still ends with one filing.
        rows.remove(FilingTable, FilingColumns, key);
        if (category)
            rows.insert(FilingTable, FilingColumns, key,
                        {{QStringLiteral("kind"), kindKey(kind)},
                         {QStringLiteral("item"), item},
                         {QStringLiteral("category"), qlonglong(*category)}});
    }
    transaction.commit();
    announce(false, kind);
}

// Files one item as part of a larger change: transaction, label and announcement are left to the
// caller. It never moves an item that is already filed: the same category is accepted without a
// write, another one is refused.
void Categories::fileInStep(Kind kind, const QString &item, qint64 category)
{
    OwnRows rows(m_connection);
    const QList<Category> all = list(kind);
    if (!find(all, category))
        throw refused(QStringLiteral("这个分类已不在了（可能在别处被删除），没有保存。"));
    const QVariantMap key = filingKey(kind, item);
    const QHash<QString, qint64> filed = filings(kind);
    if (const auto was = filed.constFind(item); was != filed.constEnd()) {
        if (*was == category)
            return;
        throw refused(
            QStringLiteral("“%1”已归入“%2”，没有保存。要改它的分类，请在电脑上改。").arg(item, pathOf(all, *was)));
    }
    // A filing whose category is gone is no filing: it is replaced.
    rows.remove(FilingTable, FilingColumns, key);
    rows.insert(FilingTable, FilingColumns, key,
                {{QStringLiteral("kind"), kindKey(kind)},
                 {QStringLiteral("item"), item},
                 {QStringLiteral("category"), qlonglong(category)}});
}

qint64 Categories::entriesOf(Kind kind, const QString &item) const
{
    const Aggregates::TableColumns &t = Aggregates::columnsOf(kind);
    // A count without GROUP BY yields exactly one row, 0 when nothing matches, so taking the first
    // cell needs no check.
    return StoreInternal::backend(m_connection)
        .run(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?")
                 .arg(QString::fromLatin1(t.table), QString::fromUtf8(t.item)),
             {item})
        .front()
        .front()
        .toLongLong();
}

// Gives all entries of one item the text of the other and returns how many were changed. The
// result may be 0 while the filing is still carried over.
qint64 Categories::merge(Kind kind, const QString &from, const QString &into)
{
    if (from.isEmpty() || into.isEmpty())
        throw refused(QStringLiteral("要合并的两个项目都不能为空。"));
    if (from == into)
        throw refused(QStringLiteral("“%1”和它自己不能合并。").arg(from));
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    m_connection.history()->labelStep(QStringLiteral("把项目“%1”并入“%2”").arg(from, into));
    const Aggregates::TableColumns &t = Aggregates::columnsOf(kind);
    qint64 changed = 0;
    rows.backend().run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                           .arg(QString::fromLatin1(t.table), QString::fromUtf8(t.item)),
                       {into, from}, &changed);
    const QHash<QString, qint64> filed = filings(kind);
    const QVariantMap fromKey = filingKey(kind, from);
    // The filing of the item that stays wins. Only when it has none does it take over the category
    // of the merged one, whose own filing is removed in either case.
    if (filed.contains(from) && !filed.contains(into))
        rows.insert(FilingTable, FilingColumns, filingKey(kind, into),
                    {{QStringLiteral("kind"), kindKey(kind)},
                     {QStringLiteral("item"), into},
                     {QStringLiteral("category"), qlonglong(filed.value(from))}});
    rows.remove(FilingTable, FilingColumns, fromKey);
    transaction.commit();
    announce(changed > 0, kind);
    return changed;
}

qint64 Categories::setItem(Kind kind, const QList<qint64> &keys, const QString &text, std::optional<qint64> category)
{
    const QString item = text.trimmed();
    if (item.isEmpty())
        throw refused(QStringLiteral("项目不能为空。"));
    // With no entries chosen nothing happens at all, not even the filing, though a category may
    // have been given.
    if (keys.isEmpty())
        return 0;
    OwnRows rows(m_connection);
    LedgerBackend::Transaction transaction(rows.backend());
    const QList<Category> all = list(kind);
    if (category && !find(all, *category))
        throw refused(QStringLiteral("这个分类已不在了（可能在别处被删除），没有归类。"));
    m_connection.history()->labelStep(QStringLiteral("把 %1 条记录的项目改为“%2”").arg(keys.size()).arg(item));
    const Aggregates::TableColumns &t = Aggregates::columnsOf(kind);
    const QString key = QString::fromUtf8(StoreInternal::backend(m_connection).keyColumn(t.table));
    qint64 changed = 0;
    for (const qint64 k : keys) {
        qint64 one = 0;
        // Entries that already have this text are skipped, so the result counts real changes: of
        // three keys with one already right, 2. The IS NULL test is needed because NULL <> 'x' is
        // not true in SQL, and entries without an item would be passed over.
        rows.backend().run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND (%2 IS NULL OR %2 <> ?)")
                               .arg(QString::fromLatin1(t.table), QString::fromUtf8(t.item), key),
                           {item, qlonglong(k), item}, &one);
        changed += one;
    }
    // A filing belongs to the item's text, so it holds for all entries of that item, not just the
    // chosen keys. It is written even when no entry had to change.
    if (category) {
        const QVariantMap filing = filingKey(kind, item);
        rows.remove(FilingTable, FilingColumns, filing);
        rows.insert(FilingTable, FilingColumns, filing,
                    {{QStringLiteral("kind"), kindKey(kind)},
                     {QStringLiteral("item"), item},
                     {QStringLiteral("category"), qlonglong(*category)}});
    }
    transaction.commit();
    announce(changed > 0, kind);
    return changed;
}

// Called after commit(), so listeners that read the ledger find the finished change, and a failed
// one is not announced. The entry table is named only when entries were rewritten; the category
// table stands for changes to filings as well.
void Categories::announce(bool entries, Kind kind)
{
    if (entries)
        m_connection.announceRewrite({QString::fromLatin1(Aggregates::columnsOf(kind).table)});
    m_connection.announceChange({CategoryTable});
}
