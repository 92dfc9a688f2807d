/*
 * Runs a piece of undo or redo work under a modal progress dialog that feeds the cancel button
 * back to it.
 */
#include "historyprogress.h"

#include "errorreport.h"
#include "programname.h"

#include <QProgressDialog>

#include <algorithm>

namespace HistoryProgress {

void run(QWidget *parent, const QString &label, const std::function<void(const LedgerHistory::Progress &)> &work)
{
    QProgressDialog dialog(label, QStringLiteral("取消"), 0, 1, parent);
    dialog.setWindowTitle(programName());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(500);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    ErrorReport::guard([&] {
        try {
            work([&](qint64 done, qint64 total) {
                // The maximum is kept at 1 or more, since a range of 0 to 0 would turn the bar
                // into a busy indicator.
                dialog.setMaximum(int(std::max<qint64>(total, 1)));
                dialog.setValue(int(done));
                return !dialog.wasCanceled();
            });
        } catch (const LedgerError &e) {
            // A cancel ends quietly; other errors go on to the guard.
            if (e.kind() != LedgerError::Kind::Cancelled)
                throw;
        }
    });
}

} // namespace HistoryProgress
