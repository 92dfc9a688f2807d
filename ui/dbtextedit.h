#pragma once

#include "dblineedit.h"

// A one-line text field bound to a column; each keystroke is written to the
// entry at once, so the list shows it while the user types. Empty is NULL.
class DbTextEdit : public DbLineEdit {
    Q_OBJECT
public:
    DbTextEdit(DataSource *source, const QString &field, QWidget *parent = nullptr);

protected:
    bool writesWhileTyping() const override { return true; }
};
