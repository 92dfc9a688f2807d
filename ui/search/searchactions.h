#pragma once

#include "ui/common/ledgerparts.h"

#include <QDate>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class SearchWindow;

// 编辑 › 查找… (Ctrl+F, from every window of the program) and 编辑 › 已保存的
// 搜索, which runs a saved search again; the search window they open, and
// what it asks of the ledger's pages: an entry found is shown on its page,
// in its list (the month it is in when the list shows another one), and
// made current.
class SearchActions : public QObject {
    Q_OBJECT
public:
    // Adds the items to parts.editMenu.
    SearchActions(const LedgerParts &parts, std::function<QDate()> today);

    QAction *findAction() const { return m_find; }
    QMenu *savedMenu() const { return m_saved; }
    SearchWindow *window() const { return m_window; }

    // Shows the entry with this key on its page and makes it current; its
    // date (as stored) says which month to show when the list lacks it.
    // Returns false when the ledger no longer holds it (it is then said).
    bool showEntry(bool income, qint64 key, const QString &date);

private:
    void openWindow();
    void fillSaved();

    LedgerParts m_parts;
    SearchWindow *m_window;
    QAction *m_find;
    QMenu *m_saved;
};
