#include "itemsuggestions.h"

#include "store/categories/categories.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

#include <memory>

namespace {
std::size_t slotOf(Aggregates::Kind kind) { return kind == Aggregates::Kind::Income ? 0 : 1; }
} // namespace

ItemSuggestions::ItemSuggestions(LedgerConnection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    // Read again at the next key, whoever changed the entries.
    auto forget = [this] {
        m_lists[0].reset();
        m_lists[1].reset();
    };
    connect(connection, &LedgerConnection::changed, this, forget);
    connect(connection, &LedgerConnection::changedElsewhere, this, forget);
    connect(connection, &LedgerConnection::rewritten, this, forget);
}

QStringList ItemSuggestions::suggestions(Aggregates::Kind kind, const QString &typed)
{
    std::optional<ItemCompletion> &list = m_lists[slotOf(kind)];
    if (!list) {
        try {
            list = ItemCompletion(Categories(*m_connection).itemUse(kind));
        } catch (const LedgerError &) {
            // A ledger that cannot be read now offers nothing; typing goes on.
            return {};
        }
    }
    return list->matches(typed);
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
