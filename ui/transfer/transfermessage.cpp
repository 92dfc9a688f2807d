/*
 * Shows the message boxes of import and export and returns once the user has closed them; the text
 * is set as plain, so that markup characters in a file name or error are shown literally.
 */
#include "transfermessage.h"

#include "store/values/ledgererror.h"
#include "ui/common/programname.h"

#include <QMessageBox>

namespace TransferMessage {

void error(QWidget *parent, const LedgerError &error)
{
    QMessageBox box(QMessageBox::Warning, programName(), error.message(), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    if (!error.detail().isEmpty())
        box.setDetailedText(error.detail());
    box.exec();
}

void information(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, programName(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace TransferMessage
