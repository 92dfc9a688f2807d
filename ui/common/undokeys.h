#pragma once

class QKeyEvent;

// The keys of undo and redo: the platform's own (QKeySequence::Undo and
// Redo) and those of the menu 编辑 (Ctrl+Z; Ctrl+Y and Ctrl+Shift+Z).
//
// A text box takes them for its own typing before any shortcut of the
// window sees them. The boxes bound to an entry (the page's editors, the
// grid's cell editors) keep them only while an entry is being typed; at any
// other time the key is the ledger's, and the box lets it pass by leaving
// the ShortcutOverride event unaccepted (see passToWindow()).
namespace UndoKeys {

// Whether the event is one of these keys.
bool isUndoOrRedo(const QKeyEvent *event);

// Leaves a ShortcutOverride event of one of these keys to the window's
// shortcuts, so that the box never takes it; returns whether it did (the
// caller then stops the event there). Other events are left alone.
bool passToWindow(QKeyEvent *event);

} // namespace UndoKeys
