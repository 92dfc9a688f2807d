#include "historyprogress.h"

#include "ui/common/errorreport.h"
#include "ui/common/programname.h"

#include <QProgressDialog>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace HistoryProgress {

namespace {

// What the message of a refused step adds: what setting it aside does.
QString asideOffer(const HistoryConflict &refusal)
{
    return refusal.undoing()
               ? QStringLiteral("如果不再需要撤销这一步，可以把它搁置：它做过的更改留在账本里，以后的撤销跳过它，"
                                "接着撤销更早的步骤。搁置的步骤和原因仍列在“历史记录”里。")
               : QStringLiteral("如果不再需要重做这一步，可以把它搁置：账本保持现在的样子，以后的重做跳过它，"
                                "接着重做后面的步骤。搁置的步骤和原因仍列在“历史记录”里。");
}

} // namespace

void run(QWidget *parent, LedgerHistory *history, const QString &label,
         const std::function<void(const LedgerHistory::Progress &)> &work)
{
    std::exception_ptr failure;
    std::optional<HistoryConflict> refusal;
    {
        auto dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, 1, parent);
        dialog->setObjectName(QStringLiteral("HistoryProgress"));
        dialog->setWindowTitle(programName());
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
        } catch (const HistoryConflict &e) {
            refusal = e;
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
    if (refusal) {
        if (ErrorReport::offer(refusal->message() + QStringLiteral("\n\n") + asideOffer(*refusal),
                               QStringLiteral("搁置这一步"), parent))
            ErrorReport::guard([&] { history->setAside(refusal->step(), refusal->reason()); });
    } else if (failure) {
        ErrorReport::guard([&] { std::rethrow_exception(failure); });
    }
}

} // namespace HistoryProgress
