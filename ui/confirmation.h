#pragma once

#include <QString>
#include <functional>

class QWidget;

// The questions the program asks before it throws data away. Tests answer
// them through setAsker() instead of a modal box.
namespace Confirmation {

// Answers a question with OK (true) or Cancel (false).
using Asker = std::function<bool(QWidget *parent, const QString &question)>;
void setAsker(Asker asker);

// "Delete record?" with OK and Cancel; true for OK.
bool confirmDelete(QWidget *parent);

} // namespace Confirmation
