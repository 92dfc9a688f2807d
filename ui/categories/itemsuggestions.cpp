#include "itemsuggestions.h"

#include "store/categories/categories.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>

#include <memory>

namespace {
std::size_t slotOf(Aggregates::Kind kind) { return kind == Aggregates::Kind::Income ? 0 : 1; }
} // namespace

ItemSuggestions::ItemSuggestions(LedgerConnection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    // Read again once typing pauses, whoever changed the entries.
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(1500);
    connect(m_idle, &QTimer::timeout, this, [this] {
        // Not while a pop-up or a dialog waits for the user.
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
            m_idle->start();
            return;
        }
        for (Aggregates::Kind kind : {Aggregates::Kind::Income, Aggregates::Kind::Expense})
            if (m_stale[slotOf(kind)])
                read(kind);
    });
    auto forget = [this] {
        m_stale = {true, true};
        m_idle->start();
    };
    connect(connection, &LedgerConnection::changed, this, forget);
    connect(connection, &LedgerConnection::changedElsewhere, this, forget);
    connect(connection, &LedgerConnection::rewritten, this, forget);
}

void ItemSuggestions::read(Aggregates::Kind kind)
{
    if (!m_connection->isOpen())
        return;
    try {
        m_lists[slotOf(kind)] = ItemCompletion(Categories(*m_connection).itemUse(kind));
        m_stale[slotOf(kind)] = false;
    } catch (const LedgerError &) {
        // A ledger that cannot be read now offers what it had; typing goes on.
    }
}

QStringList ItemSuggestions::suggestions(Aggregates::Kind kind, const QString &typed)
{
    // Typing holds the reading off until it pauses.
    if (m_stale[slotOf(kind)])
        m_idle->start();
    std::optional<ItemCompletion> &list = m_lists[slotOf(kind)];
    if (!list)
        read(kind);
    return list ? list->matches(typed) : QStringList();
}

void ItemSuggestions::attach(QLineEdit *editor, Aggregates::Kind kind)
{
    auto *model = new QStringListModel(editor);
    auto *completer = new QCompleter(model, editor);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setWidget(editor);
    auto choosing = std::make_shared<bool>(false);
    connect(editor, &QLineEdit::textEdited, completer, [this, choosing, completer, model, kind](const QString &text) {
        if (*choosing)
            return;
        const QStringList found = suggestions(kind, text);
        model->setStringList(found);
        if (found.isEmpty() || (found.size() == 1 && found.first() == text)) {
            completer->popup()->hide();
            return;
        }
        completer->complete();
        completer->popup()->setCurrentIndex({});
    });
    connect(completer, qOverload<const QString &>(&QCompleter::activated), editor,
            [editor, choosing](const QString &text) {
                // As if typed: a bound editor hands typed text to its entry.
                *choosing = true;
                editor->selectAll();
                editor->insert(text);
                *choosing = false;
            });
}
