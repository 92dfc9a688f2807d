#include "itemsuggestions.h"

#include "store/categories/categories.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/values/ledgererror.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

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

namespace {

// The list of suggestions under an editor. A window of its own that never
// takes the focus nor grabs the mouse (a pop-up would hold the keyboard and
// swallow the next click elsewhere): the editor keeps every key, and hands
// Up, Down, Return and Escape to the list while it is shown.
class SuggestionList : public QListWidget {
public:
    SuggestionList(QLineEdit *editor, std::function<QStringList(const QString &)> find)
        : QListWidget(editor), m_editor(editor), m_find(std::move(find))
    {
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("itemSuggestions"));
        setAccessibleName(QObject::tr("项目建议"));
        editor->installEventFilter(this);
        connect(editor, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (!m_choosing)
                show(m_find(text), text);
        });
        connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(item->text()); });
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object != m_editor)
            return false;
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
            hide();
        if (event->type() != QEvent::KeyPress || !isVisible())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const int row = currentRow();
        switch (key->key()) {
        case Qt::Key_Down: setCurrentRow(std::min(row + 1, count() - 1)); return true;
        case Qt::Key_Up: setCurrentRow(std::max(row - 1, 0)); return true;
        case Qt::Key_Escape: hide(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (row < 0) {
                hide();
                return false;
            }
            choose(item(row)->text());
            return true;
        default: return false;
        }
    }

private:
    void show(const QStringList &found, const QString &typed)
    {
        if (found.isEmpty() || (found.size() == 1 && found.first() == typed) || !m_editor->hasFocus()) {
            hide();
            return;
        }
        clear();
        addItems(found);
        setCurrentRow(-1);
        const int rows = int(std::min<qsizetype>(found.size(), 8));
        resize(std::max(m_editor->width(), sizeHintForColumn(0) + 24), sizeHintForRow(0) * rows + 2 * frameWidth());
        move(m_editor->mapToGlobal(QPoint(0, m_editor->height())));
        QListWidget::show();
        raise();
    }
    void choose(const QString &text)
    {
        hide();
        // As if typed: a bound editor hands typed text to its entry.
        m_choosing = true;
        m_editor->selectAll();
        m_editor->insert(text);
        m_choosing = false;
    }

    QLineEdit *m_editor;
    std::function<QStringList(const QString &)> m_find;
    bool m_choosing = false;
};

} // namespace

void ItemSuggestions::attach(QLineEdit *editor, Aggregates::Kind kind)
{
    new SuggestionList(editor, [this, kind](const QString &typed) { return suggestions(kind, typed); });
}
