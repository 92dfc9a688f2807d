#pragma once

#include <QString>

struct LedgerParts;

// 文件 > 导入旧账本… (Ctrl+Shift+O): adds the entries of an old Access
// (Jet) ledger to the open ledger after a preview.
namespace JetImportFlow {

// Adds the menu item to the parts' 文件 menu, wired to importFile() with a
// file chosen in an open-file box (names ending in .mdb or .accdb).
void addMenuItem(const LedgerParts &parts);

// Reads `path` (progress), shows the preview, and on 导入 adds the ticked
// entries in one transaction (progress, 取消 leaves the ledger as it was),
// then refreshes both lists. An entry being typed on a page is saved first.
// Errors are shown by the standard error report. Returns the number of
// entries added.
qint64 importFile(const LedgerParts &parts, const QString &path);

} // namespace JetImportFlow
