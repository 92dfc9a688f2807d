#pragma once

#include "store/sqlite/aggregates.h"
#include "ui/common/ledgerparts.h"

#include <QObject>
#include <QPointer>

class CategoriesDialog;
class CategorySumsDialog;
class CategorySumsPanel;
class ItemSuggestions;
class NewItemPrompt;
class RulesDialog;
class QAction;
class QMenu;

// The categories in the window: 编辑 › 分类… and 编辑 › 导入规则… (their
// windows), the completion of the item box of each ledger page and of the
// grids' item cells (ItemSuggestions), and in each grid's context menu
// 更改选中的 N 条记录的项目… for the rows selected (Shift or Ctrl with a
// click or the arrows) or, with one row selected, 更改列表中这 N 条记录的
// 项目… for every entry the grid shows (a month, a header filter): at once,
// in one step. Made by the
// main window when the ledger has the part "categories"
// (LedgerSchema::available); without it nothing is added. After an entry
// with a new item is saved, NewItemPrompt asks once where the item goes.
class CategoryActions : public QObject {
    Q_OBJECT
public:
    // `statisticsMenu` gets 按分类汇总… (CategorySumsDialog); the statistics
    // page a tab 按分类 (CategorySumsPanel) that follows its boxes' periods,
    // and the charts page a chart 按分类 (CategoryChart).
    CategoryActions(const LedgerParts &parts, QMenu *editMenu, QMenu *statisticsMenu, QObject *parent = nullptr);

    QAction *categoriesAction() const { return m_categories; }
    QAction *rulesAction() const { return m_rules; }
    ItemSuggestions *suggestions() const { return m_suggestions; }
    CategorySumsPanel *sumsPanel() const { return m_sumsPanel; }

    // The categories window (made at the first use, kept), and the rules'.
    void showCategories();
    void showRules();
    void showSums();
    // The entries of the item in the period on its ledger page: the month
    // shown (every entry for a whole year), the grid filtered to the item.
    void showEntries(Aggregates::Kind kind, int year, int month, const QString &item);

private:
    bool available() const;

    LedgerParts m_parts;
    ItemSuggestions *m_suggestions;
    NewItemPrompt *m_newItems;
    QAction *m_categories;
    QAction *m_rules;
    QAction *m_sums;
    QPointer<CategorySumsDialog> m_sumsDialog;
    CategorySumsPanel *m_sumsPanel = nullptr;
    QPointer<CategoriesDialog> m_categoriesDialog;
    QPointer<RulesDialog> m_rulesDialog;
};
