/*
 * Shows errors in modal boxes and keeps exceptions from leaving the work that guard() runs. The
 * boxes are all built by makeBox() and then given their buttons. For a replaced ledger guard()
 * goes through askReopen() to the stored reopener, which it runs under another guard().
 */
#include "errorreport.h"

#include "programname.h"
#include "store/values/ledgererror.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
ErrorReport::Reopener &reopener()
{
    // Made on first use and returned by reference, so setReopener() writes the same object that
    // guard() and askReopen() read.
    static ErrorReport::Reopener r;
    return r;
}
} // namespace

namespace ErrorReport {

void setReopener(Reopener r) { reopener() = std::move(r); }

bool askReopen(const QString &message, const QString &detail, QWidget *parent)
{
    const std::unique_ptr<QMessageBox> box = makeBox(message, detail, parent);
    // makeBox() comes with an OK button, which has to go before the two own buttons are added.
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *reopen =
        reopener() ? box->addButton(QStringLiteral("重新打开账本"), QMessageBox::AcceptRole) : nullptr;
    QPushButton *close = box->addButton(QStringLiteral("关闭"), QMessageBox::RejectRole);
    box->setDefaultButton(reopen ? reopen : close);
    box->setEscapeButton(close);
    box->exec();
    // Without a reopener there is no such button, and the answer is false however the box was
    // closed.
    return reopen && box->clickedButton() == reopen;
}

bool offer(const QString &message, const QString &action, QWidget *parent)
{
    const std::unique_ptr<QMessageBox> box =
        makeBox(message, QString(), parent ? parent : QApplication::activeWindow());
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *chosen = box->addButton(action, QMessageBox::AcceptRole);
    QPushButton *close = box->addButton(QStringLiteral("关闭"), QMessageBox::RejectRole);
    box->setDefaultButton(close);
    box->setEscapeButton(close);
    box->exec();
    return box->clickedButton() == chosen;
}

std::unique_ptr<QMessageBox> makeBox(const QString &message, const QString &detail, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, programName(), QString(), QMessageBox::Ok, parent);
    // The format is fixed before the text arrives: with the default
    // (Qt::AutoText) the label would already have parsed it as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    // The details are shown in a plain-text editor.
    if (!detail.isEmpty())
        box->setDetailedText(detail);
    return box;
}

void show(const QString &message, const QString &detail)
{
    // The temporary owner lives to the end of the statement, so the box outlasts exec() and is
    // deleted right after.
    makeBox(message, detail, QApplication::activeWindow())->exec();
}

bool guard(const std::function<void()> &work)
{
    // bad_alloc is itself a std::exception, so its handler must stand before the general one to be
    // reached.
    try {
        work();
        return true;
    } catch (const LedgerError &e) {
        if (e.kind() == LedgerError::Kind::Replaced) {
            // The reopener is tested again because the modal box runs an event loop, in which it
            // may have been removed.
            if (askReopen(e.message(), e.detail(), QApplication::activeWindow()) && reopener()) {
                // A copy: reopening may replace the reopener.
                const Reopener reopen = reopener();
                guard(reopen);
            }
            // False even after a successful reopening: `work` itself did not run to its end.
            return false;
        }
        show(e.message(), e.detail());
    } catch (const std::bad_alloc &) {
        show(QStringLiteral("内存不足，操作没有完成。请关闭其他程序后重试。"));
    } catch (const std::exception &e) {
        show(QStringLiteral("操作没有完成：程序内部出错。请重试；如果问题仍然出现，请重新启动程序。"),
             QString::fromLocal8Bit(e.what()));
    } catch (...) {
        show(QStringLiteral("操作没有完成：发生了未知错误。请重试；如果问题仍然出现，请重新启动程序。"));
    }
    return false;
}

} // namespace ErrorReport
