#pragma once

#include "store/sqlite/aggregates.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LedgerConnection;

// One category of a tree (table category).
struct Category {
    qint64 id = 0;
    std::optional<qint64> parent; // nothing for a top category
    QString name;
    qint64 position = 0; // the order among its siblings
};

// The category trees of a ledger (one for income, one for expense) and the
// filing of item texts under them, read and changed on either back end.
// The tables are those of categoriesPart(); ask LedgerSchema::available(
// "categories") first.
//
// Every change is one transaction and one step of the ledger's history
// (LedgerHistory::recordRowChange), named for the menus ("添加分类“外卖”");
// a change refused for bad input throws LedgerError (BadValue) with the
// reason in Chinese and writes nothing. Other errors of the ledger throw
// LedgerError too, and nothing is half-written.
//
// An item text is under 未分类 while it has no filing (or its filing names
// a category that no longer exists, as the shell may leave it); 未分类 is
// no row and cannot be renamed, moved or deleted, and no category may take
// its name.
class Categories {
public:
    using Kind = Aggregates::Kind;
    static constexpr int MaxDepth = 3;       // 餐饮 › 外卖 › 午餐
    static constexpr int MaxNameLength = 20; // characters

    explicit Categories(LedgerConnection &connection);

    // "未分类".
    static QString unfiledName();
    // "income" / "expense", as the tables keep the kind.
    static QString kindKey(Kind kind);

    // Every category of the kind, parents before their children, siblings
    // by position.
    QList<Category> list(Kind kind) const;
    // The category each filed item text is under (only filings whose
    // category exists).
    QHash<QString, qint64> filings(Kind kind) const;
    // The item texts of the entries of the kind with how many entries each
    // has, most used first (ties by text); the empty item left out.
    QList<QPair<QString, qint64>> itemUse(Kind kind) const;
    // "餐饮 › 外卖"; 未分类 for nothing or an unknown id.
    static QString pathOf(const QList<Category> &categories, std::optional<qint64> id);

    // Adds a category at the end of its siblings; returns its id. Refused:
    // an empty name, one longer than MaxNameLength, one a sibling has, 未分类,
    // a parent that is not there or already MaxDepth deep.
    qint64 add(Kind kind, std::optional<qint64> parent, const QString &name);
    void rename(Kind kind, qint64 id, const QString &name);
    // Moves the category under `parent` (nothing: to the top) at `index`
    // among its new siblings (clamped). Refused: under itself or one of its
    // own, deeper than MaxDepth in all, a sibling of the same name.
    void move(Kind kind, qint64 id, std::optional<qint64> parent, int index);
    // Deletes the category; its items and its child categories go to its
    // parent (to 未分类 and the top for a top category; a child whose name
    // its new siblings have keeps it with " (2)" after it).
    void remove(Kind kind, qint64 id);
    // Files the item texts under the category (nothing: under 未分类).
    void file(Kind kind, const QStringList &items, std::optional<qint64> category);
    // Files one item text under the category inside the caller's write
    // transaction, in the step under way (which the caller names), as
    // another way in than the window adds a new entry with its item's
    // category. Refused (BadValue) when the category is not there, or when
    // the item is already filed under another one (changing a filing is
    // the window's). The caller calls announceFiling() once committed.
    void fileInStep(Kind kind, const QString &item, qint64 category);
    void announceFiling() { announce(false, Kind::Expense); }
    // How many entries of the kind carry the item text.
    qint64 entriesOf(Kind kind, const QString &item) const;
    // Merges item text `from` into `into`: every entry of the kind with item
    // `from` gets `into`, and `from`'s filing goes (it becomes `into`'s when
    // `into` has none). One step. Returns how many entries were changed.
    // Refused when the two are the same or either is empty.
    qint64 merge(Kind kind, const QString &from, const QString &into);

    // Gives the entries of the kind with these keys the item text `item`
    // (and, when `category` is given, files it there), in one step.
    // Returns how many entries changed. Refused for an empty item.
    qint64 setItem(Kind kind, const QList<qint64> &keys, const QString &item,
                   std::optional<qint64> category = std::nullopt);

private:
    // After a commit: the tables changed, for the views that show them.
    void announce(bool entries, Kind kind);

    LedgerConnection &m_connection;
};
