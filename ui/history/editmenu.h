#pragma once

#include <QObject>

class LedgerHistory;
struct LedgerParts;
class QAction;
class QMainWindow;
class QMenu;

// The menu 编辑(&E): 撤销 and 重做 with what they will take back or do
// again ("撤销 删除 2024-03-05 买菜 23.5"), 历史记录… to go back or forward
// several steps at once, and 回收站… for deleted entries. It stands after
// the parts' 文件 menu, or first in the bar when they have none.
//
// Shortcuts: Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, for the whole
// window. A field of an entry keeps these keys for its own typing only
// while that entry is being typed (UndoKeys); once it is saved they take
// the save back. Other text fields (the year of a month filter) keep them
// for their own typing; the menu reaches the ledger from anywhere.
class EditMenu : public QObject {
    Q_OBJECT
public:
    // On the menu bar of the parts' window, for the history of their connection.
    explicit EditMenu(const LedgerParts &parts);

    QMenu *menu() const { return m_menu; }
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }

public slots:
    // Each runs its work through the standard error report: a refused undo
    // (an entry changed elsewhere) is shown and changes nothing.
    void undo();
    void redo();
    void showHistory();
    void showRecycleBin();
    // Brings the texts and the enabled state of 撤销 and 重做 up to the file.
    void updateActions();

private:
    QMainWindow *m_window;
    LedgerHistory *m_history;
    QMenu *m_menu;
    QAction *m_undo;
    QAction *m_redo;
    QAction *m_historyList;
    QAction *m_recycleBin;
};
