#pragma once

#include "importplan.h"

#include <QSet>
#include <QStringList>

// What an import does with the family's accounts, when the ledger keeps
// them (store/accounts): every entry goes to the account its payment text
// stands for, and the moves between the family's own accounts that a
// statement lists among its neutral rows are proposed as transfers.
namespace ImportAccounts {

// Proposes each neutral row whose two ends are known (ImportRow::
// transferFrom, transferTo) as a transfer: ticked, written as a transfer,
// with its reason ("自己账户之间的转账（信用卡还款）：从“余额”到“信用卡”，
// 不计收支"). A row whose transaction was imported as a transfer before
// (`importedKeys`, AccountBook::importedTransferKeys) is a duplicate,
// unticked. Rows already proposed are judged again.
void proposeTransfers(ImportPlan &plan, const QSet<QString> &importedKeys);

// The payment texts the ticked rows need an account for, each once, in the
// order of the rows: the entries' payment texts and both ends of each
// transfer.
QStringList paymentTexts(const ImportPlan &plan);

} // namespace ImportAccounts
