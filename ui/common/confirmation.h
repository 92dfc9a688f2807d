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

// Any other question with OK and Cancel (the default); true for OK.
bool confirm(QWidget *parent, const QString &question);

// The answers to a question about an entry that is not yet saved.
enum class SaveAnswer { Save, Discard, Cancel };

// Answers a question with 保存 (save), 不保存 (discard) or 取消 (cancel).
using SaveAsker = std::function<SaveAnswer(QWidget *parent, const QString &question)>;
void setSaveAsker(SaveAsker asker);

// Asks `question` with 保存, 不保存 and 取消; Escape or closing the box is 取消.
SaveAnswer askSave(QWidget *parent, const QString &question);

} // namespace Confirmation
