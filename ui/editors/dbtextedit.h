#pragma once

#include "dblineedit.h"

// A one-line text field bound to a column (FieldKind::Text: kept as typed,
// empty is NULL); the list shows each keystroke as the user types.
class DbTextEdit : public DbLineEdit {
    Q_OBJECT
public:
    DbTextEdit(DataSource *source, const QString &field, QWidget *parent = nullptr);
};
