#pragma once

#include "store/jet/jetimport.h"
#include "store/jet/jetledger.h"

#include <QDialog>

#include <vector>

class QLabel;
class QTableView;
class QTableWidget;
class JetEntryModel;

// The preview of an import from an old Access ledger: for each table the
// number of entries and the exact sum of their amounts in the file, how many
// of them the ledger already holds, and what will be added; every entry with
// a tick (entries the ledger already holds are marked 重复 and unticked);
// and the list of what changes on the way, each with its reason. 导入 accepts
// with the ticked entries, 取消 rejects.
class JetImportDialog : public QDialog {
    Q_OBJECT
public:
    JetImportDialog(const JetLedger &ledger, const JetImport::Duplicates &duplicates, QWidget *parent = nullptr);
    ~JetImportDialog() override;

    // The ticked entries, per table.
    const std::vector<bool> (&chosen() const)[2];
    // Ticks or unticks entry `index` of table `table` (0 gain, 1 expen).
    void setChosen(int table, int index, bool chosen);

    // The table of counts and sums, the entry list and the list of changes.
    QTableWidget *summaryTable() const { return m_summary; }
    QTableView *entryView() const { return m_entries; }
    QTableWidget *changeTable() const { return m_changes; }

private:
    void updateSummary();

    const JetLedger &m_ledger;
    JetImport::Duplicates m_duplicates;
    JetEntryModel *m_model = nullptr;
    QTableWidget *m_summary = nullptr;
    QTableView *m_entries = nullptr;
    QTableWidget *m_changes = nullptr;
    QPushButton *m_importButton = nullptr;
};
