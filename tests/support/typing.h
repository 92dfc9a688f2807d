#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Typing as a user does it, for the tests that drive the window.
namespace Typing {

// Types a text into a widget: ASCII on the keys, anything else committed
// by the input method, one character at a time.
void type(QWidget *widget, const QString &text);

// Replaces what a line editor holds: select all, then type (or Delete for
// an empty text).
void retype(QLineEdit *edit, const QString &text);

} // namespace Typing
