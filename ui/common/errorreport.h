#pragma once

#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// The application's standard error report: a message box with the error's
// text, after which the program goes on. Every handler runs its work through
// guard(), so no exception ever leaves a slot.
//
// Every text of the box is plain text: a message quotes what the user typed
// or what the file holds, and Qt must never read that as markup (an <img>
// in it would make Qt load that file as a picture).
namespace ErrorReport {

// The box show() opens: a critical box titled programName() with `message` as
// its plain main text and `detail`, when not empty, as its details.
std::unique_ptr<QMessageBox> makeBox(const QString &message, const QString &detail, QWidget *parent);

// Reports one error.
void show(const QString &message, const QString &detail = QString());

// What the report offers when the ledger file was replaced or deleted while
// the program had it open (LedgerError::Kind::Replaced): with a reopener
// set, the box has a button "重新打开账本" that runs it (through guard()).
// The main window sets it for as long as it lives; an empty one removes it.
using Reopener = std::function<void()>;
void setReopener(Reopener reopener);

// The box for an error of kind Replaced: makeBox() with the buttons
// "重新打开账本" (when a reopener is set) and "关闭". Returns whether the
// user chose to reopen.
bool askReopen(const QString &message, const QString &detail, QWidget *parent);

// Reports an error and offers one thing to do about it: the box has a
// button captioned `action` (e.g. "搁置这一步") beside "关闭", which is the
// default and the answer to Escape. Returns whether the user chose
// `action`.
bool offer(const QString &message, const QString &action, QWidget *parent);

// Runs `work`; a LedgerError or any other exception it throws is reported.
// Returns true when `work` ran to its end.
bool guard(const std::function<void()> &work);

} // namespace ErrorReport
