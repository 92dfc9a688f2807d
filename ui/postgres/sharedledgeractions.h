#pragma once

#include <QString>

struct LedgerParts;

// The shared ledger's items of 文件: 连接共享账本… (ConnectDialog, then a
// note that the program opens it at its next start), 复制到共享账本… (the
// open ledger file into the remembered, empty shared ledger) and
// 复制为本地账本… (the remembered shared ledger into a new file). A copy
// runs with a progress box and 取消; when the server asks for a password,
// a password box asks for it, for that copy only.
namespace SharedLedgerActions {

// Adds the three items to the parts' 文件 menu.
void addMenuItems(const LedgerParts &parts);

// The two copies, as the menu items run them; `connectionInfo` empty for
// the remembered one, `filePath` empty to ask for it. Return whether the
// copy was made (errors and the result are shown to the user).
// An entry being typed on either ledger page is saved before the file is copied.
bool copyToServer(const LedgerParts &parts, const QString &connectionInfo = {});
bool copyFromServer(const LedgerParts &parts, const QString &filePath, const QString &connectionInfo = {});

} // namespace SharedLedgerActions
