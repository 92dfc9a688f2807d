/*
 * Carries a cell's value into an editor and the typed text back to the model. setEditorData()
 * remembers the text it filled in as a property of the editor; setModelData() compares against it,
 * so that only a changed text passes through parseInput() and on to writeCell(). Keeping it on the
 * editor leaves the delegate without state of its own for each edit.
 */
#include "griddelegate.h"

#include "errorreport.h"
#include "gridmodel.h"
#include "ledgererror.h"
#include "money.h"

#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

const char *OriginalText = "ledgoraOriginalText";

QString editorText(QWidget *editor)
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
        return memo->toPlainText();
    return QString();
}

} // namespace

GridDelegate::GridDelegate(GridModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QVariant GridDelegate::parseInput(GridColumn::Kind kind, const QString &text)
{
    // Text and memos keep their outer spaces, other kinds lose them; but input of spaces alone
    // counts as empty for every kind and becomes NULL.
    const QString t = kind == GridColumn::Kind::Memo || kind == GridColumn::Kind::Text ? text : text.trimmed();
    if (t.trimmed().isEmpty())
        return QVariant();
    switch (kind) {
    case GridColumn::Kind::Amount: {
        const auto units = Money::parse(t);
        if (!units)
            throw LedgerError(LedgerError::Kind::BadValue,
                              QStringLiteral("“%1”不是有效的金额。请输入一个数，最多四位小数，例如 1500 或 -12.34。").arg(t));
        // Written back from the parsed units, so the model gets Money's own form of the number and
        // not the user's spelling.
        return Money::toText(*units);
    }
    case GridColumn::Kind::Date: {
        // The first format that fits the whole text wins, and the result is always in the one
        // form: 2024/3/5 and 20240305 both give 2024-03-05.
        for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"),
                                      QStringLiteral("yyyy.M.d"), QStringLiteral("yyyyMMdd")}) {
            const QDate d = QDate::fromString(t, format);
            if (d.isValid() && d.year() >= 1 && d.year() <= 9999)
                return d.toString(QStringLiteral("yyyy-MM-dd"));
        }
        throw LedgerError(LedgerError::Kind::BadValue,
                          QStringLiteral("“%1”不是有效的日期。请按 YYYY-MM-DD 输入，例如 2024-03-15。").arg(t));
    }
    default:
        return t;
    }
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const GridColumn::Kind kind = m_model->kindOf(index.column());
    QWidget *editor;
    if (kind == GridColumn::Kind::Memo) {
        auto *memo = new QPlainTextEdit(parent);
        // Otherwise Tab would be typed into the memo as a character and never leave the editor.
        memo->setTabChangesFocus(true);
        editor = memo;
    } else {
        auto *line = new QLineEdit(parent);
        line->setFrame(false);
        if (kind == GridColumn::Kind::Amount)
            line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (kind == GridColumn::Kind::Date)
            line->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        editor = line;
    }
    editor->setObjectName(QStringLiteral("gridEditor"));
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    editor->setProperty(OriginalText, text);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(text);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
        memo->setPlainText(text);
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const QString text = editorText(editor);
    // The view also commits an editor that merely loses the focus, so an unchanged text must not
    // count as input.
    if (text == editor->property(OriginalText).toString())
        return; // untouched: start no edit
    const GridColumn::Kind kind = m_model->kindOf(index.column());
    // parseInput() runs inside the guard, so its LedgerError is reported there. The remembered
    // text moves on only after success: committing the same text again then writes nothing, while
    // a refused one is tried again.
    if (ErrorReport::guard([&] { m_model->writeCell(index, parseInput(kind, text)); }))
        editor->setProperty(OriginalText, text);
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    QRect r = option.rect;
    // A memo editor is at least four lines high and may reach below its cell: with a line spacing
    // of 16 it takes 4 * 16 + 8 = 72 even in a row of 24.
    if (qobject_cast<QPlainTextEdit *>(editor))
        r.setHeight(std::max(r.height(), option.fontMetrics.lineSpacing() * 4 + 8));
    editor->setGeometry(r);
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            // The order matters: the text is committed while the editor is still open, and before
            // the row is asked to be posted. Returning true keeps the key from the editor and the
            // base class.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit postRequested();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
