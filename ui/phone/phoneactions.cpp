/*
 * Adds a menu item that opens the PhoneWindow, creating it on first use and reusing it while it
 * lives.
 */
#include "phoneactions.h"

#include "phonewindow.h"
#include "ui/common/errorreport.h"
#include "ui/common/ledgerparts.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

namespace PhoneActions {

void addMenuItem(const LedgerParts &parts)
{
    QAction *action = parts.fileMenu->addAction(QCoreApplication::translate("PhoneActions", "手机记账…"));
    action->setObjectName(QStringLiteral("PhoneAction"));
    action->setToolTip(QCoreApplication::translate("PhoneActions", "让家人的手机在家里的网络中用浏览器记账"));
    // The window deletes itself when closed and the QPointer then turns null, so the next choice
    // builds a new window instead of using a dead pointer.
    auto window = std::make_shared<QPointer<PhoneWindow>>();
    QObject::connect(action, &QAction::triggered, parts.window, [parts, window] {
        ErrorReport::guard([&] {
            if (!*window)
                *window = new PhoneWindow(parts, parts.window);
            (*window)->show();
            (*window)->raise();
            (*window)->activateWindow();
        });
    });
}

} // namespace PhoneActions
