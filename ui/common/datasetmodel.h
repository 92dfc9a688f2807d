#pragma once

#include "store/dataset/dataset.h"
#include "store/dataset/datasource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>

// The one item model of a data source's dataset, flat: a row per dataset
// row, a column per field. Every control of a page reads and writes the
// dataset through it: the bound editors (FieldLink) and the grid, whose
// model is the grid's arrangement laid over this one. A text typed into
// an entry box or into a cell therefore takes the same way in, and every
// view hears of it from the same signals.
//
// Reading: Display and Edit give Dataset::text, the text every editor shows
// (the typed text of the pending row, an amount in canonical form); text()
// and valueView() give the same without a QVariant, for the layers above
// that read every row (the grid's sort, filter and sums).
//
// Writing: writeText() is the one way in. It makes the row current (a
// pending entry elsewhere is settled by that move), starts an edit of a
// browsed row (auto-edit) and hands the text to Dataset::setFieldText,
// which reads it by the field's kind and keeps its refusal; the model
// itself validates nothing. setData() is writeText() for Qt's views, with
// a failure shown by the error report.
//
// Following: the dataset's own signals become the model's (reset, a row
// inserted, removed or changed); the current row and the state, which an
// item model has no words for, have signals of their own. When the data
// source names another dataset the model is reset onto it.
//
// One per data source: of() makes it on the first ask, as a child of the
// source, and hands the same one to every later caller.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The model of `source`'s dataset, made on the first call; nullptr for
    // no source.
    static DatasetModel *of(DataSource *source);

    DataSource *source() const { return m_source; }
    Dataset *dataset() const { return m_dataset; }

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // writeText() with the text of `value`, keeping a text equal to what
    // the cell shows unwritten (a view's editor commits unchanged text on
    // every move); errors go to the error report.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The field of that name (case-insensitive), or -1.
    int fieldIndex(const QString &name) const { return m_dataset ? m_dataset->fieldIndex(name) : -1; }
    int currentRow() const { return m_dataset ? m_dataset->currentRow() : -1; }
    // The text a user reads and edits in a cell; empty for NULL and for a
    // cell the dataset does not have.
    QString text(int row, int field) const;
    // The cell as text() reads it, typed (see Dataset::valueView). The row
    // and field must be the dataset's.
    CellView valueView(int row, int field, StoredValue::Holder &holder) const
    {
        return m_dataset->valueView(row, field, holder);
    }

    // Whether a user may write now (DataSource::canWrite).
    bool canWrite() const { return m_source && m_source->canWrite(); }

    enum class Unchanged { Write, Skip };
    // Hands what the user typed into a field of a row to the dataset, as
    // described above. With Unchanged::Skip, a text equal to what the field
    // shows (after the move) writes nothing and starts no edit. Throws
    // LedgerError when the row cannot be changed now: nothing is taken then.
    void writeText(int row, int field, const QString &text, Unchanged unchanged = Unchanged::Write);

signals:
    // The source names another dataset (or none); sent before the reset
    // onto it, so that a layer can tell it the kinds of its fields first.
    void datasetAttached(Dataset *dataset);
    void currentRowChanged(int row);
    void stateChanged(Dataset::State state);

private:
    explicit DatasetModel(DataSource *source);
    void attach(Dataset *dataset);
    void onReset();

    QPointer<DataSource> m_source;
    QPointer<Dataset> m_dataset;
    // The shape the views were last told of: the dataset tells of a row
    // after it has come or gone, and the model's counts change only between
    // its begin and end notices.
    int m_rows = 0;
    int m_columns = 0;
    bool m_canModify = false;
};
