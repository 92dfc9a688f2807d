/*
 * Builds the modal question and notice boxes; both functions share prepare for title, text and
 * details, and return once the user has closed the box.
 */
#include "backupprompt.h"

#include "ui/common/programname.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Every text here may carry a file name or a reason typed elsewhere: plain text only.
void prepare(QMessageBox &box, const QString &text, const QString &detail)
{
    box.setWindowTitle(programName());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
}
} // namespace

namespace BackupPrompt {

bool ask(QWidget *parent, const QString &question, const QString &detail)
{
    // Without a parent the box belongs to the active window, so that it stays in front of it.
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    prepare(box, question, detail);
    box.setIcon(QMessageBox::Question);
    QPushButton *yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // The clicked button is compared because exec returns no standard button value for buttons
    // added with a role.
    return box.clickedButton() == yes;
}

void tell(QWidget *parent, const QString &message, const QString &detail, bool warning)
{
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    prepare(box, message, detail);
    box.setIcon(warning ? QMessageBox::Warning : QMessageBox::Information);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace BackupPrompt
