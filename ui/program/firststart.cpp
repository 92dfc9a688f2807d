/*
 * Announces and creates an empty ledger where none exists yet.
 */
#include "firststart.h"

#include "store/sqlite/emptyledger.h"
#include "ui/common/programname.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace FirstStart {

void ensureLedger(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone; such a link still
    // counts as something present.
    if (info.exists() || info.isSymLink())
        return;
    const QString message = QStringLiteral("这是第一次启动，还没有账本。\n现在新建一个空账本，放在：\n%1")
                                .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    QMessageBox box(QMessageBox::Information, programName(), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    EmptyLedger::create(path);
}

} // namespace FirstStart
