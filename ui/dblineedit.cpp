#include "dblineedit.h"

#include "errorreport.h"
#include "fieldlink.h"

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
    connect(m_link, &FieldLink::changed, this, &DbLineEdit::load);
    connect(this, &QLineEdit::textEdited, this, &DbLineEdit::typed);
    connect(this, &QLineEdit::returnPressed, this, &DbLineEdit::commitReporting);
    load(true);
}

QString DbLineEdit::field() const { return m_link->field(); }

QVariant DbLineEdit::valueFromText(const QString &text) const
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString DbLineEdit::textFromValue(const QVariant &value) const
{
    return value.isValid() ? value.toString() : QString();
}

// Shows the field. Typing not yet written survives a change elsewhere in
// the same entry, but not a move to another entry, a post or a cancel.
void DbLineEdit::load(bool moved)
{
    if (moved)
        m_pending = false;
    const bool writable = m_link->canWrite();
    setReadOnly(!writable);
    if (m_dropDown)
        m_dropDown->setEnabled(writable);
    if (m_pending)
        return;
    const QString shown = textFromValue(m_link->value());
    if (shown != text())
        setText(shown);
}

void DbLineEdit::typed()
{
    m_pending = true;
    const bool ok = ErrorReport::guard([this] {
        m_link->startEdit();
        if (writesWhileTyping())
            commit();
    });
    if (!ok) {
        m_pending = false;
        load(false);
    }
}

void DbLineEdit::commit()
{
    if (!m_pending || m_committing)
        return;
    m_committing = true;
    try {
        const QVariant value = valueFromText(text());
        m_link->write(value);
    } catch (...) {
        m_committing = false;
        throw;
    }
    m_committing = false;
    m_pending = false;
    // Show the field as written (an amount in its plain form).
    if (!writesWhileTyping())
        load(false);
}

void DbLineEdit::takeFromDropDown(const QString &chosen)
{
    if (isReadOnly())
        return;
    setText(chosen);
    m_pending = true;
    commitReporting();
}

void DbLineEdit::commitReporting()
{
    // The message box of a refusal takes the focus; that must not report
    // the same refusal a second time.
    if (m_reporting)
        return;
    m_reporting = true;
    ErrorReport::guard([this] { commit(); });
    m_reporting = false;
}

void DbLineEdit::addDropDownButton()
{
    if (m_dropDown)
        return;
    m_dropDown = new QToolButton(this);
    m_dropDown->setObjectName(QStringLiteral("dropDownButton"));
    m_dropDown->setArrowType(Qt::DownArrow);
    m_dropDown->setFocusPolicy(Qt::NoFocus);
    m_dropDown->setCursor(Qt::ArrowCursor);
    m_dropDown->setAutoRaise(true);
    m_dropDown->setEnabled(!isReadOnly());
    connect(m_dropDown, &QToolButton::clicked, this, [this] { showDropDown(); });
    setTextMargins(0, 0, 16, 0);
}

void DbLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_pending) {
        m_pending = false;
        load(false);
        return;
    }
    if (m_dropDown && m_dropDown->isEnabled() && event->key() == Qt::Key_Down
        && event->modifiers() & Qt::AltModifier) {
        showDropDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DbLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A drop-down of our own takes the focus while it is open.
    if (event->reason() != Qt::PopupFocusReason && m_pending && !m_committing)
        commitReporting();
}

void DbLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    if (m_dropDown) {
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        m_dropDown->setGeometry(width() - frame - 16, frame, 16, height() - 2 * frame);
    }
}
