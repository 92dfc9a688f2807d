#pragma once

#include <QString>

class QWidget;

// What the program offers when the shared ledger's server cannot be reached
// as it starts: a box with the connection's own message, one line of what
// the family can check, and 重试 (pressed by itself when a countdown ends),
// 打开其他账本… and 退出. The countdown starts at FirstWait seconds and
// doubles at each failed try, up to LongestWait.
namespace ServerWait {

enum class Choice { Retry, OpenOther, Quit };

constexpr int FirstWait = 5;
constexpr int LongestWait = 60;

// The line of what to check, shown under the message.
QString checkHint();

// Shows the box (objectName "ServerWaitBox") and waits for the user or the
// countdown of `seconds`.
Choice ask(const QString &message, int seconds, QWidget *parent = nullptr);

} // namespace ServerWait
