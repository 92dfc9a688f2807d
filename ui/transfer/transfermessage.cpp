#include "transfermessage.h"

#include "store/values/ledgererror.h"
#include "ui/common/programname.h"

#include <QMessageBox>

namespace TransferMessage {

namespace {
Handler &handler()
{
    static Handler h;
    return h;
}
} // namespace

void setHandler(Handler h) { handler() = std::move(h); }

void error(QWidget *parent, const LedgerError &error)
{
    if (handler())
        return handler()(error.message());
    QMessageBox box(QMessageBox::Warning, programName(), error.message(), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!error.detail().isEmpty())
        box.setDetailedText(error.detail());
    box.exec();
}

void information(QWidget *parent, const QString &text)
{
    if (handler())
        return handler()(text);
    QMessageBox box(QMessageBox::Information, programName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace TransferMessage
