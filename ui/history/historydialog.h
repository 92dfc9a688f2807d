#pragma once

#include <QDialog>

class LedgerHistory;
class QListWidget;
class QPushButton;

// 历史记录: every step the ledger keeps, the undone ones (greyed, to be
// redone) above the done ones, newest first. "撤销到此步" takes back the
// chosen done step and every step after it; "重做到此步" does the undone
// steps again up to the chosen one; each is one transaction, refused as a
// whole when an entry was changed elsewhere (and then offering to set the
// refused step aside, see HistoryProgress). A step set aside is shown in
// italics with the reason it was set aside; undo and redo pass over it.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit HistoryDialog(LedgerHistory *history, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

public slots:
    void undoToSelected();
    void redoToSelected();

private:
    void reload();
    void updateButtons();

    LedgerHistory *m_history;
    QListWidget *m_list;
    QPushButton *m_undoTo;
    QPushButton *m_redoTo;
};
