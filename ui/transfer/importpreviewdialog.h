#pragma once

#include "store/transfer/importplan.h"
#include "store/transfer/statementfile.h"
#include "ui/transfer/backgroundwork.h"

#include <QDialog>

class AccountBook;
class BackupBeforeChange;
class LedgerConnection;
class ImportPreviewModel;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

// The preview of an import: what the file was recognised as and in which
// encoding (which the user may change), how its columns become item and
// remark (statements) or every field (other CSVs), every row with where
// it goes, and what was done to the file's texts (ImportedText). Other
// tools' triggers on the ledger's tables, which the import would set off,
// are named above the buttons. 导入 writes the ticked rows in one
// transaction, with progress and a cancel that leaves nothing written; the
// dialog then closes as accepted. Nothing is written before 导入.
class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // Reads and recognises the file (in the background, with a progress bar
    // and 取消) and marks the duplicates. Throws LedgerError (TransferError
    // for a refused file), or ReadCancelled when the user pressed 取消; no
    // dialog is shown then. With `accounts` (the ledger keeps the family's
    // accounts) the moves between them are proposed as transfers, and 导入
    // asks once for each payment text it has no account for (remembered in
    // the ledger) and puts every entry into its account. `readingWatch`
    // follows the file's first reading (see ProgressWatch).
    ImportPreviewDialog(LedgerConnection *connection, const QString &path, QWidget *parent = nullptr,
                        AccountBook *accounts = nullptr, const ProgressWatch &readingWatch = {});
    ~ImportPreviewDialog() override;

    ImportPreviewModel *model() const { return m_model; }
    QComboBox *encodingBox() const { return m_encoding; }
    QLabel *summaryLabel() const { return m_summary; }
    // Shown when the ledger's tables have other tools' triggers, rules or
    // views (LedgerConnection::findForeignObjects()), which the import sets off.
    QLabel *foreignObjectsLabel() const { return m_foreignObjects; }
    QPushButton *importButton() const { return m_importButton; }
    QTableView *table() const { return m_table; }
    // What the last 导入 wrote, as a report for the user.
    QString resultText() const { return m_result; }

    // Proposes each row's item by the ledger's rules (the part "categories",
    // which the caller found available), and when the user types another
    // item for a row that has a counterparty (or goods), offers once to
    // remember it as a rule ("以后‘美团平台商户’都记为‘外卖’？"), which then
    // applies to the other rows too. A ledger whose rules cannot be read
    // is said so in a message box; the preview works on without them.
    void useRules();

    // Before 导入 writes, a checked copy of the ledger through the window's
    // `backup` (its parts'), so that the import can be taken back whole; an
    // import whose copy could not be made writes nothing. Without one (no
    // backup service for the window) the ledger is changed as it is.
    void backUpFirst(const BackupBeforeChange *backup) { m_backup = backup; }

    // Writes the ticked rows (what 导入 does). Returns true when written;
    // errors and a cancel are shown to the user and return false.
    bool importNow();

private:
    void buildMapping();
    void readAgain(TextEncoding::Encoding encoding);
    void mappingChanged();
    void showPlan(ImportPlan plan);
    void updateSummary();
    QComboBox *columnBox(const QString &name, bool allowNone);
    // Duplicates, and with the accounts the transfers proposed.
    void judge(ImportPlan &plan);

    LedgerConnection *m_connection;
    AccountBook *m_accounts;
    const BackupBeforeChange *m_backup = nullptr;
    StatementFile m_file;
    ImportPlan m_plan;
    TextMapping m_defaultText;
    ImportPreviewModel *m_model;
    QLabel *m_source = nullptr;
    QComboBox *m_encoding = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QWidget *m_statementMapping = nullptr;
    QWidget *m_columnMapping = nullptr;
    QComboBox *m_itemSource = nullptr;
    QComboBox *m_remarkSource = nullptr;
    QComboBox *m_dateColumn = nullptr;
    QComboBox *m_amountColumn = nullptr;
    QComboBox *m_itemColumn = nullptr;
    QComboBox *m_remarkColumn = nullptr;
    QComboBox *m_kindRule = nullptr;
    QComboBox *m_kindColumn = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_foreignObjects = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_textNote = nullptr;
    QPushButton *m_importButton = nullptr;
    QString m_result;
    bool m_building = false;
};
