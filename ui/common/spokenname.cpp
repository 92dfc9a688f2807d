/*
 * Derives accessible names from label captions and sets them on controls, reaching into a combo
 * box for its line edit.
 */
#include "spokenname.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

QString SpokenName::fromCaption(const QString &caption)
{
    QString text = caption.trimmed();
    // Strips repeated colons of either width; the second trim then removes a blank that stood
    // before them, so "Date :" gives "Date".
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text.trimmed();
}

void SpokenName::name(QWidget *control, const QString &name)
{
    control->setAccessibleName(name);
    if (auto *combo = qobject_cast<QComboBox *>(control))
        if (QLineEdit *line = combo->lineEdit())
            line->setAccessibleName(name);
}

void SpokenName::labelControl(QLabel *label, QWidget *control)
{
    label->setBuddy(control);
    name(control, fromCaption(label->text()));
}
