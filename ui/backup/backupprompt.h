#pragma once

#include <QString>

class QWidget;

// The questions and notices of backing up and restoring. Each shows a
// message box with the program's own words and, where there are any, the
// system's or SQLite's words as the box's detailed text.
namespace BackupPrompt {

// Asks with 是 and 否; 否 is the default, and Escape or closing the box is 否.
bool ask(QWidget *parent, const QString &question, const QString &detail = {});

// Tells what happened, with an OK button. `warning` picks the warning icon.
void tell(QWidget *parent, const QString &message, const QString &detail = {}, bool warning = true);

} // namespace BackupPrompt
