#include "errorreport.h"

#include "ledgererror.h"
#include "programname.h"

#include <QApplication>
#include <QMessageBox>

namespace {
ErrorReport::Handler &handler()
{
    static ErrorReport::Handler h;
    return h;
}
} // namespace

namespace ErrorReport {

void setHandler(Handler h) { handler() = std::move(h); }

void show(const QString &message)
{
    if (handler()) {
        handler()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, programName(), message, QMessageBox::Ok, QApplication::activeWindow());
    // Messages carry file paths and typed texts, never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool guard(const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const LedgerError &e) {
        show(e.message());
    } catch (const std::exception &e) {
        show(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        show(QStringLiteral("发生了未知错误。"));
    }
    return false;
}

} // namespace ErrorReport
