#pragma once

struct LedgerParts;

// 文件 › 手机记账…: opens the PhoneWindow (one at a time; a second choice
// brings it to the front).
namespace PhoneActions {

void addMenuItem(const LedgerParts &parts);

} // namespace PhoneActions
