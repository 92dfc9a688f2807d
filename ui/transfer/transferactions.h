#pragma once

#include "store/transfer/exporter.h"
#include "ui/common/ledgerparts.h"
#include "ui/transfer/backgroundwork.h"

#include <QObject>
#include <QString>

#include <vector>

class QAction;
class QWidget;

// The main window's import and export: the items 导入账单… (Ctrl+I) and
// 导出… (Ctrl+E) of its file menu, and a statement file dropped onto the
// window (anywhere on it). An import shows its preview first; after it has
// written, both lists are read again so that the new entries show.
class TransferActions : public QObject {
    Q_OBJECT
public:
    // Adds the two items to the parts' 文件 menu; the parts' window takes
    // the drops. Works with the connection, the two ledger pages and the
    // page control (which page the user is on). `readingWatch` follows the
    // reading of each statement to import (see ProgressWatch).
    explicit TransferActions(const LedgerParts &parts, ProgressWatch readingWatch = {});

    QAction *importAction() const { return m_import; }
    QAction *exportAction() const { return m_export; }

    // Imports a statement file: preview, then (when the user says 导入) write.
    void importFile(const QString &path);
    // Asks what to export and where, and writes the file.
    void exportEntries();

    // The entries a page's list now shows, in its order (month, filters, sort).
    std::vector<Exporter::Entry> shownEntries(Exporter::Kinds kinds) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseAndImport();

    QWidget *m_window;
    LedgerParts m_parts;
    ProgressWatch m_readingWatch;
    QAction *m_import;
    QAction *m_export;
};
