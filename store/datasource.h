#pragma once

#include "dataset.h"

#include <QObject>
#include <QPointer>

// The binding point between a dataset and the controls of one page: the
// bound editors, the grid's model and the navigator are given the data
// source, follow whichever dataset it names (datasetChanged) by that
// dataset's own signals, and write only through it. With auto-edit on,
// text or a value written through the data source starts changing the
// browsed row first.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);

    Dataset *dataset() const { return m_dataset; }
    void setDataset(Dataset *dataset);

    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    // Whether a control may write now: the dataset is being inserted or
    // changed, or it can be, by auto-edit, on a current row.
    bool canWrite() const;

    // Puts the dataset into Edit when it is browsing a row and auto-edit is
    // on. Returns whether the dataset now takes values. Throws LedgerError.
    bool startEdit();

    // Writes a field of the current row, starting an edit first (auto-edit).
    // Throws LedgerError when the dataset cannot take the value.
    void setFieldValue(const QString &field, const QVariant &value);
    // Takes what a user typed into a field of the current row, starting an
    // edit first (auto-edit); see Dataset::setFieldText. Throws LedgerError
    // when the row cannot be changed now.
    void setFieldText(const QString &field, const QString &text);
    QVariant fieldValue(const QString &field) const;

signals:
    void datasetChanged(Dataset *dataset);

private:
    QPointer<Dataset> m_dataset;
    bool m_autoEdit = true;
};
