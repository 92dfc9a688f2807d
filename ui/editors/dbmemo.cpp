#include "dbmemo.h"

#include "fieldlink.h"
#include "ui/common/errorreport.h"
#include "ui/common/shorttext.h"
#include "ui/common/undokeys.h"

#include <QKeyEvent>
#include <QTextDocument>

DbMemo::DbMemo(DataSource *source, const QString &field, QWidget *parent)
    : QPlainTextEdit(parent), m_link(new FieldLink(source, field, this))
{
    setTabChangesFocus(true);
    connect(m_link, &FieldLink::changed, this, [this](bool moved) {
        load();
        // The typing held belongs to the entry shown before, or is saved.
        if (moved && !m_writing)
            document()->clearUndoRedoStacks();
    });
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::typed);
    load();
}

QString DbMemo::field() const { return m_link->field(); }

bool DbMemo::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && !m_link->isTyping()
        && UndoKeys::passToWindow(static_cast<QKeyEvent *>(event)))
        return true;
    return QPlainTextEdit::event(event);
}

// Showing a text never writes it: a stored CR LF or no-break space that
// the editor shows differently stays in the file until the user types.
void DbMemo::load()
{
    setReadOnly(!m_link->canWrite());
    if (m_writing)
        return;
    const QString shown = m_link->text();
    if (shown == toPlainText())
        return;
    m_loading = true;
    setWordWrapMode(ShortText::wrapFor(shown));
    setPlainText(shown);
    m_loading = false;
}

void DbMemo::typed()
{
    if (m_loading)
        return;
    const QString text = toPlainText();
    m_writing = true;
    const bool ok = ErrorReport::guard([&] { m_link->write(text); });
    m_writing = false;
    if (!ok)
        load();
}
