#pragma once

#include <QDialog>

class LedgerHistory;
class QPushButton;
class QTableWidget;

// 回收站: the entries this program deleted, the newest first, with table,
// amount, date, item, remark and when they were deleted. "恢复所选" puts the
// chosen entries back into their tables in one step that 撤销 can take
// back; "清空回收站" drops every entry for good, after a question. Entries
// older than the ledger's bin_days setting go by themselves.
class RecycleBinDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecycleBinDialog(LedgerHistory *history, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }

public slots:
    void restoreSelected();
    void emptyBin();

private:
    void reload();
    void updateButtons();

    LedgerHistory *m_history;
    QTableWidget *m_table;
    QPushButton *m_restore;
    QPushButton *m_empty;
};
