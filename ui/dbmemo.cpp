/*
 * Keeps a multi-line editor and its field in step: a change of the field reloads the text, and
 * each edit is written to the field at once. Two flags keep either direction from setting off the
 * other.
 */
#include "dbmemo.h"

#include "errorreport.h"
#include "fieldlink.h"

DbMemo::DbMemo(DataSource *source, const QString &field, QWidget *parent)
    : QPlainTextEdit(parent), m_link(new FieldLink(source, field, this))
{
    setTabChangesFocus(true);
    connect(m_link, &FieldLink::changed, this, &DbMemo::load);
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::typed);
    load(true);
}

QString DbMemo::field() const { return m_link->field(); }

void DbMemo::load(bool)
{
    setReadOnly(!m_link->canWrite());
    if (m_writing)
        return;
    const QVariant value = m_link->value();
    const QString shown = value.isValid() ? value.toString() : QString();
    // Setting the same text again would lose the cursor position and the editor's undo steps.
    if (shown == toPlainText())
        return;
    m_loading = true;
    setPlainText(shown);
    m_loading = false;
}

void DbMemo::typed()
{
    if (m_loading)
        return;
    const QString text = toPlainText();
    m_writing = true;
    const bool ok = ErrorReport::guard([&] { m_link->write(text.isEmpty() ? QVariant() : QVariant(text)); });
    m_writing = false;
    if (!ok)
        load(true);
}
