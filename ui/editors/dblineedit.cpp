#include "dblineedit.h"

#include "dropdown.h"
#include "fieldlink.h"
#include "ui/common/errorreport.h"
#include "ui/common/undokeys.h"

#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

#include <limits>

DbLineEdit::DbLineEdit(DataSource *source, const QString &field, QWidget *parent)
    : QLineEdit(parent), m_link(new FieldLink(source, field, this))
{
    // The editor holds the whole field, and the whole of a paste: a line
    // edit's usual limit of 32767 characters would cut a long text off
    // silently (and write it back cut off on the next keystroke).
    setMaxLength(std::numeric_limits<int>::max());
    connect(m_link, &FieldLink::changed, this, [this](bool moved) {
        load();
        if (moved)
            forgetTyping();
    });
    connect(this, &QLineEdit::textEdited, this, &DbLineEdit::typed);
    load();
}

QString DbLineEdit::field() const { return m_link->field(); }

// Shows the field; not while a keystroke goes to the dataset, so that the
// editor keeps the text as typed and its cursor.
void DbLineEdit::load()
{
    const bool writable = m_link->canWrite();
    setReadOnly(!writable);
    if (m_dropDown)
        m_dropDown->setEnabled(writable);
    if (m_typing)
        return;
    const QString shown = m_link->text();
    if (shown != text())
        setText(shown);
}

// Setting the text anew is the one way a line edit forgets its undo
// history; the text and the cursor stay as they are.
void DbLineEdit::forgetTyping()
{
    if (m_typing || (!isUndoAvailable() && !isRedoAvailable()))
        return;
    const int cursor = cursorPosition();
    setText(text());
    setCursorPosition(cursor);
}

void DbLineEdit::typed()
{
    m_typing = true;
    const bool ok = ErrorReport::guard([this] { m_link->write(text()); });
    m_typing = false;
    if (!ok)
        load();
}

void DbLineEdit::takeFromDropDown(const QString &chosen)
{
    if (isReadOnly())
        return;
    setText(chosen);
    typed();
}

void DbLineEdit::addDropDownButton(const QString &spokenName)
{
    if (m_dropDown)
        return;
    m_dropDown = new DropDownButton(this);
    m_dropDown->setObjectName(QStringLiteral("dropDownButton"));
    m_dropDown->setAccessibleName(spokenName);
    m_dropDown->setArrowType(Qt::DownArrow);
    m_dropDown->setFocusPolicy(Qt::NoFocus);
    m_dropDown->setCursor(Qt::ArrowCursor);
    m_dropDown->setAutoRaise(true);
    m_dropDown->setEnabled(!isReadOnly());
    connect(m_dropDown, &QToolButton::clicked, this, [this] { showDropDown(); });
    setTextMargins(0, 0, 16, 0);
}

bool DbLineEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && !m_link->isTyping()
        && UndoKeys::passToWindow(static_cast<QKeyEvent *>(event)))
        return true;
    return QLineEdit::event(event);
}

void DbLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_dropDown && m_dropDown->isEnabled() && event->key() == Qt::Key_Down && event->modifiers() & Qt::AltModifier) {
        showDropDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        load();
}

void DbLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A drop-down of our own takes the focus while it is open.
    if (event->reason() != Qt::PopupFocusReason)
        load();
}

void DbLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    if (m_dropDown) {
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        m_dropDown->setGeometry(width() - frame - 16, frame, 16, height() - 2 * frame);
    }
}
