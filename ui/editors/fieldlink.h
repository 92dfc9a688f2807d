#pragma once

#include "ui/common/datasetmodel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

// Binds one control to one field of a data source's dataset, through the
// source's one DatasetModel: the grid reads and writes the same model, so
// a text is read alike wherever it is typed and every view hears of it at
// once. It follows the model (reset, another current row, a changed row, a
// new state) and tells its control when what it shows may have changed; a
// write to a browsed row starts an edit (auto-edit).
//
// It validates and converts nothing: what the user typed goes to the model
// as text (DatasetModel::writeText), and the dataset reads it by the
// field's kind and keeps its refusal.
class FieldLink : public QObject {
    Q_OBJECT
public:
    FieldLink(DataSource *source, const QString &field, QObject *parent = nullptr);

    DataSource *source() const;
    DatasetModel *model() const { return m_model; }
    QString field() const { return m_field; }

    // The field in the current row as the user sees it: the pending value
    // while the row is being inserted or changed. Invalid (shown empty) for
    // NULL, a closed dataset, no current row or a field the list lacks.
    QVariant value() const;
    // The field in the current row as the user reads and edits it
    // (DatasetModel::text): empty for NULL and where value() is invalid.
    QString text() const;

    // Whether the user may change the field now: the row is being inserted
    // or changed, or it can be by auto-edit.
    bool canWrite() const;

    // Whether an entry is being typed: the current row is being inserted
    // or changed. Only then do the control's own undo and redo act on
    // typing; at any other time the entry shown is as saved, and undo and
    // redo are the ledger's (UndoKeys).
    bool isTyping() const;

    // Puts a browsed row into Edit (auto-edit). Throws LedgerError when the
    // dataset cannot be changed now.
    void startEdit();

    // Hands what the user typed to the field of the current row, starting
    // an edit first; the dataset reads it by the field's kind. Every
    // keystroke is written, even one that gives back the text shown. Throws
    // LedgerError when the row cannot be changed now; nothing is taken then.
    void write(const QString &text);

signals:
    // What the control shows may be out of date. `moved` is true when the
    // entry shown is another one or has gone back to its stored values
    // (opened, closed, another current row, posted or cancelled): typing
    // the control still holds no longer belongs to it, nor does its undo
    // history, which the control then forgets.
    void changed(bool moved);

private:
    int fieldIndex() const;

    QPointer<DataSource> m_source;
    QString m_field;
    QPointer<DatasetModel> m_model;
};
