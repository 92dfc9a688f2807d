#include "historyprogress.h"

#include "errorreport.h"

#include <QProgressDialog>

#include <algorithm>
#include <exception>
#include <memory>

namespace HistoryProgress {

void run(QWidget *parent, const QString &label, const std::function<void(const LedgerHistory::Progress &)> &work)
{
    std::exception_ptr failure;
    {
        auto dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, 1, parent);
        dialog->setObjectName(QStringLiteral("HistoryProgress"));
        dialog->setWindowTitle(QStringLiteral("Ledgora"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(500);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setValue(0);
        try {
            work([&](qint64 done, qint64 total) {
                dialog->setMaximum(int(std::max<qint64>(total, 1)));
                dialog->setValue(int(done));
                return !dialog->wasCanceled();
            });
        } catch (const LedgerError &e) {
            if (e.kind() != LedgerError::Kind::Cancelled)
                failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        // Gone before any message: a progress window left behind would
        // come up over the message once its delay ran out, and being
        // modal it would keep the message from its 确定.
    }
    if (failure)
        ErrorReport::guard([&] { std::rethrow_exception(failure); });
}

} // namespace HistoryProgress
