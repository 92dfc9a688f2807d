#include "confirmation.h"

#include "programname.h"

#include <QMessageBox>
#include <QPushButton>

namespace Confirmation {

bool confirmDelete(QWidget *parent) { return confirm(parent, QStringLiteral("Delete record?")); }

bool confirm(QWidget *parent, const QString &question)
{
    QMessageBox box(QMessageBox::Question, programName(), QString(), QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(question);
    // Enter and Esc answer Cancel; O (or Tab to 确定 and Space) answers OK.
    box.setDefaultButton(QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定(&O)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消(&C)"));
    return box.exec() == QMessageBox::Ok;
}

SaveAnswer askSave(QWidget *parent, const QString &question)
{
    // Plain text, set before the text: the question may name what the user typed.
    QMessageBox box(QMessageBox::Question, programName(), QString(), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(question);
    QPushButton *save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return SaveAnswer::Save;
    if (box.clickedButton() == discard)
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}

} // namespace Confirmation
