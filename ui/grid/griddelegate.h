#pragma once

#include "gridcolumn.h"

#include <QStyledItemDelegate>

#include <functional>

class QLineEdit;

class GridModel;

// The in-place editors of a data grid, one kind per column kind: a
// right-aligned line for amounts, a line for dates, a line for text and a
// taller box for memos. An editor the user typed into hands its text to
// the model, and so to the dataset, which reads it by the field's kind as
// it reads the page's editors; an editor opened and left without typing
// writes nothing, so a stored text the editor would show differently
// (CR LF, a no-break space) stays as it is. An editor holds the whole text,
// however long, so that nothing is cut off by opening it.
//
// An editor's own undo and redo (Ctrl+Z, Ctrl+Y) act while it holds typing
// of its own or while its entry is being typed; at any other time, as in
// the page's editors, the keys are the ledger's (编辑 › 撤销, 重做).
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(GridModel *model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Called with each line editor made for a cell and the field of its
    // column, so that a feature may add to it (the item's completion).
    using LineEditorHook = std::function<void(QLineEdit *editor, const QString &field)>;
    void setLineEditorHook(LineEditorHook hook) { m_lineEditorHook = std::move(hook); }

signals:
    // Ctrl+Enter in an editor: the value is committed, then the row is to be posted.
    void postRequested();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // Whether the editor's own undo and redo act now: it holds typing of
    // its own, or its entry is being typed.
    bool holdsTyping(QWidget *editor) const;

    GridModel *m_model;
    LineEditorHook m_lineEditorHook;
};
