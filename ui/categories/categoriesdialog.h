#pragma once

#include "store/sqlite/aggregates.h"

#include <QDialog>

#include <optional>

class LedgerConnection;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// 编辑 › 分类…: the category trees of income and expense with the item texts
// filed under each (and those under 未分类), with how many entries each
// item has. Add a category or one under the chosen one, rename, delete
// (its items and categories go to its parent), move a category or file an
// item by dragging it onto a category, or by keyboard (Ctrl+Up / Ctrl+Down
// among its siblings, Ctrl+Left out to its parent's level, Ctrl+Right
// under the sibling above), and merge the chosen item into another after
// saying how many entries it rewrites. Every change is one step of the
// ledger's history (编辑 › 撤销 takes it back); a refusal (an empty name, a
// duplicate, a loop, a fourth level) is said in a message box and changes
// nothing. The trees are read again after every change and whenever the
// ledger changes.
class CategoriesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CategoriesDialog(LedgerConnection *connection, QWidget *parent = nullptr);

    QTreeWidget *tree(Aggregates::Kind kind) const;
    QTabWidget *tabs() const { return m_tabs; }
    void setKind(Aggregates::Kind kind);
    Aggregates::Kind kind() const;

    // What each button does, on the chosen row of the shown tree.
    void addCategory(bool underChosen);
    void renameChosen();
    void deleteChosen();
    void mergeChosen();
    // Moves the chosen category among its siblings (-1 up, +1 down) or a
    // level out (Ctrl+Left) or in under the sibling above (Ctrl+Right).
    void moveChosen(int by);
    void outdentChosen();
    void indentChosen();
    // Drops `moved` (a category or an item of the shown tree) on `target`
    // (a category, 未分类, or nothing: the top), as a drag does.
    void drop(QTreeWidgetItem *moved, QTreeWidgetItem *target);

    // The rows of a tree as text, one per line, indented by level: for
    // tests and for reading along.
    QStringList lines(Aggregates::Kind kind) const;

    // Roles of a row's data.
    enum Role { IdRole = Qt::UserRole + 1, ItemRole, UnfiledRole };

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void reload();
    void fill(Aggregates::Kind kind);
    void updateButtons();
    QTreeWidgetItem *chosen() const;
    std::optional<qint64> chosenCategory() const;
    // Runs a change; a refusal or an error is shown and nothing changes.
    bool change(const std::function<void()> &write);
    // After a change: the row of this category (or item) is chosen again.
    void choose(std::optional<qint64> category, const QString &item = QString());

    LedgerConnection *m_connection;
    QTabWidget *m_tabs;
    QTreeWidget *m_trees[2] = {nullptr, nullptr};
    QPushButton *m_add, *m_addChild, *m_rename, *m_delete, *m_merge;
};
