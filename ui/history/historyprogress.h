#pragma once

#include "store/sqlite/ledgerhistory.h"

#include <QString>

#include <functional>

class QWidget;

// Undo and redo as the menu and the history window run them: a step of many
// rows (an import taken back) shows a progress dialog with 取消 once it takes
// longer than half a second. A cancel leaves the ledger as it was and is no
// error; any other failure is reported through ErrorReport once the progress
// dialog is closed and gone, so that no progress window ever covers or
// blocks the message.
//
// A step refused because one of its entries was changed elsewhere
// (HistoryConflict) would be refused again at every try, and every step
// behind it with it: its message offers "搁置这一步", which sets the step
// aside in `history` (LedgerHistory::setAside()) with the refusal's reason.
namespace HistoryProgress {

void run(QWidget *parent, LedgerHistory *history, const QString &label,
         const std::function<void(const LedgerHistory::Progress &)> &work);

} // namespace HistoryProgress
