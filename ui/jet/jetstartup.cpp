/*
 * Decides at start-up what to do with a ledger file name: a name that is no file, or a file that
 * does not look like Jet, is passed on, while an old ledger is read, described in one question and
 * converted in place if the user agrees. The ledger read for the question is the same object
 * handed to the conversion. A LedgerError from reading or converting, a cancel included, ends in
 * Stop.
 */
#include "jetstartup.h"

#include "jetprogress.h"
#include "store/jet/convertcommand.h"
#include "store/jet/jetconversion.h"
#include "store/jet/jetfile.h"
#include "store/jet/jetreaderprocess.h"
#include "store/values/ledgererror.h"
#include "ui/common/errorreport.h"
#include "ui/common/programname.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace JetStartup {

namespace {

// True only when the yes button was clicked. Escape or closing the box counts as the one button
// with NoRole, and so declines.
bool ask(const QString &question, const QString &details)
{
    QMessageBox box(QMessageBox::Question, programName(), question);
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(QStringLiteral("转换(&Y)"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("不转换，退出(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setDetailedText(details);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

Outcome offer(const QString &databaseName)
{
    if (!QFileInfo(databaseName).isFile() || !JetFile::looksLikeJet(databaseName))
        return Outcome::NotJet;
    const QString path = QFileInfo(databaseName).absoluteFilePath();
    try {
        JetLedger ledger;
        {
            // The inner block destroys this progress box before the question opens. It has no
            // parent, as no main window exists yet, which makes it application modal.
            JetProgressBox box(QStringLiteral("正在读取旧账本“%1”…").arg(path), nullptr);
            ledger = JetReaderProcess::read(path, box.progress());
        }
        const QString kept = QFileInfo(JetConversion::keptName(path)).fileName();
        QString question = QStringLiteral("“%1”是 %2 格式的旧版 Access 账本，其中有收入 %3 条、支出 %4 条。\n\n"
                                          "本程序不能直接打开 Access 文件，但可以把它转换为本程序的账本。"
                                          "转换不改动原文件：它原样保留在同一文件夹里，改名为“%5”。")
                               .arg(path, ledger.formatName)
                               .arg(ledger.tables[0].entries.size())
                               .arg(ledger.tables[1].entries.size())
                               .arg(kept);
        if (!ledger.changes.empty() || !ledger.notes.isEmpty())
            question +=
                QStringLiteral("\n\n转换时有 %1 处改动、%2 条说明（例如金额四舍五入到四位小数），详见“详细信息”。")
                    .arg(ledger.changes.size())
                    .arg(ledger.notes.size());
        if (const qint64 left = ledger.leftOut())
            question += QStringLiteral("\n其中 %1 条记录无法转入。").arg(left);
        question += QStringLiteral("\n\n要现在转换吗？选“不转换”则程序退出，文件保持原样。");
        if (!ask(question, conversionSummary(ledger)))
            return Outcome::Stop;
        JetProgressBox box(QStringLiteral("正在转换旧账本…"), nullptr);
        JetConversion::convertInPlace(ledger, path, box.progress());
        return Outcome::Converted;
    } catch (const LedgerError &e) {
        // A cancel is the user's own choice and gets no message; other ledger errors are shown.
        if (e.kind() != LedgerError::Kind::Cancelled)
            ErrorReport::show(e.message());
        return Outcome::Stop;
    }
}

} // namespace JetStartup
