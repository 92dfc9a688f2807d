#pragma once

#include "dataset.h"

#include <QObject>
#include <QPointer>

// The binding point between a dataset and the controls of one page: which
// dataset they show (datasetChanged), and whether a write may start an edit
// of the browsed row (auto-edit). The bound editors and the grid read and
// write the dataset through the one item model of their data source
// (DatasetModel::of, ui/common), which asks startEdit() before it passes
// typed text on to Dataset::setFieldText; the navigator follows the
// dataset's own signals.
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
    QVariant fieldValue(const QString &field) const;

signals:
    void datasetChanged(Dataset *dataset);

private:
    QPointer<Dataset> m_dataset;
    bool m_autoEdit = true;
};
