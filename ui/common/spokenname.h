#pragma once

#include <QString>

class QLabel;
class QWidget;

// What a screen reader calls a control. Qt names a control without an
// accessible name after its label buddy and, failing that, after the group
// box around it, and an editable combo box after its value: none of which
// says what the field is. These helpers give the name explicitly.
namespace SpokenName {

// A label's text as a name: without the trailing colon (ASCII or
// full-width) that reads well on screen but not aloud.
QString fromCaption(const QString &caption);

// Makes `label` the buddy of `control` (so the label is its "labelled by"
// relation) and names the control after the label's text. A combo box's
// own line edit gets the same name.
void labelControl(QLabel *label, QWidget *control);

// Names a control (and an editable combo box's line edit) directly. A
// combo box is heard by this name only when it is a NamedComboBox.
void name(QWidget *control, const QString &name);

} // namespace SpokenName
