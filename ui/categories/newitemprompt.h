#pragma once

#include "store/categories/categories.h"

#include <QObject>

class Dataset;
class LedgerConnection;
class QWidget;

// Asks once, after an entry with an item text the ledger has never had is
// saved, under which category the new item goes (a box with the tree's
// categories and 未分类, and "以后不再询问"). The answer files it (one step
// of the history); 未分类 or 取消 leaves it unfiled. Whether to ask is the
// user's choice, kept in the program's settings (categories/askNewItem,
// 编辑 › 新项目时询问分类, and "以后不再询问" in the box); a first start
// asks, and a family that types entries one after another turns it off
// once, after which new items go to 未分类 without a question.
class NewItemPrompt : public QObject {
    Q_OBJECT
public:
    NewItemPrompt(LedgerConnection *connection, QWidget *window, QObject *parent = nullptr);

    // Follows the saved entries of a list of the kind; `itemField` is the
    // name of its item column.
    void watch(Dataset *list, Aggregates::Kind kind, const QString &itemField);

    // Whether new items are asked about (the setting; on by default).
    static bool asks();
    static void setAsks(bool ask);

private:
    void posted(Dataset *list, Aggregates::Kind kind, const QString &itemField, int row);

    LedgerConnection *m_connection;
    QWidget *m_window;
};
