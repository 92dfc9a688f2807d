/*
 * Leaves all binding and typing to DbLineEdit and adds nothing.
 */
#include "dbtextedit.h"

DbTextEdit::DbTextEdit(DataSource *source, const QString &field, QWidget *parent) : DbLineEdit(source, field, parent) {}
