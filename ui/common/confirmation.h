#pragma once

#include <QString>

class QWidget;

// The questions the program asks before it throws data away, each in a
// modal box.
namespace Confirmation {

// "Delete record?" with OK and Cancel; true for OK.
bool confirmDelete(QWidget *parent);

// Any other question with OK and Cancel (the default); true for OK.
bool confirm(QWidget *parent, const QString &question);

// The answers to a question about an entry that is not yet saved.
enum class SaveAnswer { Save, Discard, Cancel };

// Asks `question` with 保存, 不保存 and 取消; Escape or closing the box is 取消.
SaveAnswer askSave(QWidget *parent, const QString &question);

} // namespace Confirmation
