#pragma once

#include <QComboBox>

// A combo box that a screen reader knows by its accessible name. On Linux
// Qt names a plain combo box after its value and leaves its label to the
// "labelled by" relation, so that a year box is announced as "2024"; this
// one goes by the name it is given (falling back to Qt's own rule while it
// has none), with its value, its line and its list as before.
class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget *parent = nullptr);
};
