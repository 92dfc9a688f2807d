#include "confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
Confirmation::Asker &asker()
{
    static Confirmation::Asker a;
    return a;
}
Confirmation::SaveAsker &saveAsker()
{
    static Confirmation::SaveAsker a;
    return a;
}
} // namespace

namespace Confirmation {

void setAsker(Asker a) { asker() = std::move(a); }

bool confirmDelete(QWidget *parent)
{
    const QString question = QStringLiteral("Delete record?");
    if (asker())
        return asker()(parent, question);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ledgora"), question, QMessageBox::Ok | QMessageBox::Cancel,
                    parent);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void setSaveAsker(SaveAsker a) { saveAsker() = std::move(a); }

SaveAnswer askSave(QWidget *parent, const QString &question)
{
    if (saveAsker())
        return saveAsker()(parent, question);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ledgora"), question, QMessageBox::NoButton, parent);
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
