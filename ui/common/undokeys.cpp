/*
 * Recognises undo and redo by the platform's bindings first and by fixed combinations second, and
 * declines ShortcutOverride events on that basis.
 */
#include "undokeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace UndoKeys {

bool isUndoOrRedo(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    // The comparisons below are exact, so the keypad flag must go first; an added Alt still fails
    // them.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    return (modifiers == Qt::ControlModifier && (key == Qt::Key_Z || key == Qt::Key_Y))
           || (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z);
}

bool passToWindow(QKeyEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride || !isUndoOrRedo(event))
        return false;
    event->ignore();
    return true;
}

} // namespace UndoKeys
