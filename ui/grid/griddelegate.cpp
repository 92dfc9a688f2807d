#include "griddelegate.h"

#include "gridmodel.h"
#include "ui/common/shorttext.h"
#include "ui/common/undokeys.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <limits>

GridDelegate::GridDelegate(GridModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const GridColumn::Kind kind = m_model->kindOf(index.column());
    QWidget *editor;
    if (kind == GridColumn::Kind::Memo) {
        auto *memo = new QPlainTextEdit(parent);
        memo->setTabChangesFocus(true);
        editor = memo;
    } else {
        auto *line = new QLineEdit(parent);
        // A line edit's usual limit of 32767 characters would cut a longer
        // stored text off as it is shown, and the cut text would be written
        // back when the editor closes.
        line->setMaxLength(std::numeric_limits<int>::max());
        line->setFrame(false);
        if (kind == GridColumn::Kind::Amount)
            line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (kind == GridColumn::Kind::Date)
            line->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        if (m_lineEditorHook && index.column() >= 0 && index.column() < m_model->columns().size())
            m_lineEditorHook(line, m_model->columns()[index.column()].field);
        // A column kept beside the dataset completes from its choices, any
        // part of one, as the entry box's field of the same values does.
        if (GridOutsideColumn *outside = m_model->outsideColumn(index.column())) {
            auto *completer = new QCompleter(outside->choices(), line);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            completer->setFilterMode(Qt::MatchContains);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            line->setCompleter(completer);
        }
        editor = line;
    }
    editor->setObjectName(QStringLiteral("gridEditor"));
    // A screen reader names the editor after its column, as the page's
    // editors are named after their labels.
    if (index.column() >= 0 && index.column() < m_model->columns().size())
        editor->setAccessibleName(m_model->columns()[index.column()].header);
    else if (GridOutsideColumn *outside = m_model->outsideColumn(index.column()))
        editor->setAccessibleName(outside->header());
    return editor;
}

namespace {

// The text an in-place editor was given, to tell whether the user changed it.
const char *const ShownText = "ledgoraShownText";

} // namespace

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (line->text() == line->property(ShownText).toString()) {
            line->setText(text);
            line->setProperty(ShownText, text);
        }
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        if (!memo->document()->isModified()) {
            memo->setWordWrapMode(ShortText::wrapFor(text));
            memo->setPlainText(text);
            memo->document()->setModified(false);
        }
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    // Only what the user changed is written. A line edit gives back the
    // text it was given (all of it, see createEditor()); a text box shows
    // CR LF and some blanks in its own form, so there it is the document's
    // modified flag that tells.
    QString text;
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        text = line->text();
        if (text == line->property(ShownText).toString())
            return;
        line->setProperty(ShownText, text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        if (!memo->document()->isModified())
            return;
        text = memo->toPlainText();
        memo->document()->setModified(false);
    } else {
        return;
    }
    m_model->setData(index, text, Qt::EditRole);
}

bool GridDelegate::holdsTyping(QWidget *editor) const
{
    const Dataset *dataset = m_model->dataset();
    if (dataset && (dataset->state() == Dataset::State::Edit || dataset->state() == Dataset::State::Insert))
        return true;
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->isUndoAvailable() || line->isRedoAvailable();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
        return memo->document()->isUndoAvailable() || memo->document()->isRedoAvailable();
    return false;
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    QRect r = option.rect;
    if (qobject_cast<QPlainTextEdit *>(editor))
        r.setHeight(std::max(r.height(), option.fontMetrics.lineSpacing() * 4 + 8));
    editor->setGeometry(r);
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::ShortcutOverride && !holdsTyping(editor)
        && UndoKeys::passToWindow(static_cast<QKeyEvent *>(event)))
        return true;
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit postRequested();
            return true;
        }
        // A memo's editor would take Tab as a move of the focus out of the
        // grid; like the one-line editors it goes along the row instead.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && qobject_cast<QPlainTextEdit *>(editor) && !(key->modifiers() & Qt::ControlModifier)) {
            emit commitData(editor);
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            emit closeEditor(editor,
                             back ? QAbstractItemDelegate::EditPreviousItem : QAbstractItemDelegate::EditNextItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
