/*
 * Shows a modal box that counts down once a second and turns the button pressed, by the user or by
 * the countdown, into a Choice.
 */
#include "serverwait.h"

#include "ui/common/programname.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace ServerWait {

QString checkHint() { return QStringLiteral("请看看：放共享账本的电脑开着吗？它的数据库服务在运行吗？网络连通吗？"); }

Choice ask(const QString &message, int seconds, QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, programName(), message, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ServerWaitBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *retry = box.addButton(QStringLiteral("重试"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("retryButton"));
    QPushButton *other = box.addButton(QStringLiteral("打开其他账本…"), QMessageBox::ActionRole);
    other->setObjectName(QStringLiteral("openOtherButton"));
    QPushButton *quit = box.addButton(QStringLiteral("退出"), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("quitButton"));
    box.setDefaultButton(retry);
    // Escape and closing the box count as this button, so they end in Quit.
    box.setEscapeButton(quit);

    int left = seconds;
    const auto showLeft = [&] {
        box.setInformativeText(checkHint() + QLatin1Char('\n') + QStringLiteral("%1 秒后自动重试。").arg(left));
    };
    showLeft();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &box, [&] {
        // With seconds 5 the box shows 5, 4, 3, 2, 1, and the fifth tick presses the button.
        // Clicking it makes clickedButton() report it, so a timeout and a user's click take the
        // same path below.
        if (--left <= 0) {
            tick.stop();
            retry->click();
            return;
        }
        showLeft();
    });
    tick.start(1000);
    box.exec();
    if (box.clickedButton() == other)
        return Choice::OpenOther;
    if (box.clickedButton() == retry)
        return Choice::Retry;
    return Choice::Quit;
}

} // namespace ServerWait
