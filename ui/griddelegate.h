#pragma once

#include "dbgrid.h"

#include <QStyledItemDelegate>

class GridModel;

// The in-place editors of a data grid, one kind per column kind: a
// right-aligned line for amounts (checked with Money::parse), a line for
// dates in the form YYYY-MM-DD, a line for text and a taller box for memos.
// An empty editor writes NULL. A value the column cannot take is refused
// with a message through the standard error report, and nothing is
// written. Values go through the model to the data source (auto-edit).
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(GridModel *model, QObject *parent = nullptr);

    // What the user typed, as the value to write (an invalid QVariant for
    // NULL). Throws LedgerError (BadValue) for a value the kind cannot take.
    static QVariant parseInput(GridColumn::Kind kind, const QString &text);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    // Ctrl+Enter in an editor: the value is committed, then the row is to be posted.
    void postRequested();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    GridModel *m_model;
};
