#pragma once

#include <QString>
#include <functional>

class QWidget;

// The application's standard error report: a message box with the error's
// text, after which the program goes on. Every handler runs its work through
// guard(), so no exception ever leaves a slot.
namespace ErrorReport {

using Handler = std::function<void(const QString &message)>;

// Replaces what show() does (tests collect the messages instead of
// blocking on a modal box). An empty handler restores the message box.
void setHandler(Handler handler);

// Reports one error.
void show(const QString &message);

// Runs `work`; a LedgerError or any other exception it throws is reported.
// Returns true when `work` ran to its end.
bool guard(const std::function<void()> &work);

} // namespace ErrorReport
