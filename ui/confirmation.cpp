/*
 * Asks before deleting, through the installed asker if there is one, otherwise through a modal
 * box.
 */
#include "confirmation.h"

#include <QMessageBox>

namespace {
Confirmation::Asker &asker()
{
    static Confirmation::Asker a;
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
    // Enter pressed without reading must not delete, so Cancel is the default. Closing the box
    // also counts as Cancel.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace Confirmation
