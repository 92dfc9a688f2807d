#pragma once

#include "store/categories/itemcompletion.h"
#include "store/sqlite/aggregates.h"

#include <QObject>

#include <array>
#include <optional>

class LedgerConnection;
class QLineEdit;
class QTimer;

// The completion of item texts as they are typed, for the page's item box
// and the grid's item cell: the ledger's item texts of the kind, most used
// first, matched by text and by pinyin initials (ItemCompletion). The list
// is kept in memory, so that a key press searches only the list; it is read
// from the ledger when nobody has typed for a moment after the ledger
// changed (a saved entry, an undo, another computer's change), never at a
// key press (a ledger of a million entries takes a fifth of a second to
// read), except for the very first key when it was never read.
class ItemSuggestions : public QObject {
    Q_OBJECT
public:
    explicit ItemSuggestions(LedgerConnection *connection, QObject *parent = nullptr);

    // Offers the items of `kind` under the editor while the user types into
    // it, in a list under it that never takes the focus nor the mouse (the
    // editor keeps every key but Up, Down, Return and Escape while the list
    // is shown); a choice replaces the editor's text as typing would (so a
    // bound editor hands it to its entry).
    void attach(QLineEdit *editor, Aggregates::Kind kind);
    // The first suggestions for a text, as the list shows them.
    QStringList suggestions(Aggregates::Kind kind, const QString &typed);

private:
    void refreshWhenIdle();
    void read(Aggregates::Kind kind);

    LedgerConnection *m_connection;
    QTimer *m_idle;
    std::array<bool, 2> m_stale{{true, true}};
    std::array<std::optional<ItemCompletion>, 2> m_lists; // income, expense; none: to be read
};
