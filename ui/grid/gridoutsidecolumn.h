#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// A column of a data grid whose values are not fields of the dataset but
// kept beside it by whoever adds the column (DbGrid::addOutsideColumn()):
// the account of each entry, say, which the list's statement does not
// read, so that the list, its sums and what is exported from it stay as
// they are. Shown and edited by the dataset row; the grid does not sort,
// filter, group or sum by it.
class GridOutsideColumn : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString header() const = 0;
    // The text shown for a dataset row ("" for none).
    virtual QString text(int datasetRow) const = 0;
    // Whether the row's value may be typed now.
    virtual bool editable(int datasetRow) const = 0;
    // Takes what the user typed for a row; reports a refusal to the user
    // itself. Returns whether the value changed.
    virtual bool setText(int datasetRow, const QString &text) = 0;
    // What the cell's editor completes from.
    virtual QStringList choices() const = 0;
    // Whether the column is shown at all.
    virtual bool shown() const = 0;

signals:
    // Any row's value, or whether the column is shown, may have changed.
    void valuesChanged();
};
