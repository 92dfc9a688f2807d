#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class DataSource;
class QTableView;

// One column of a data grid.
struct GridColumn {
    QString field;      // the dataset field it shows
    QString header;     // its caption
    int width = -1;     // in pixels; -1 for the default
    bool amount = false; // summed in the footer and the group rows
};

// A data-bound grid over a data source's dataset.
class DbGrid : public QWidget {
    Q_OBJECT
public:
    DbGrid(DataSource *source, const QList<GridColumn> &columns, QWidget *parent = nullptr);

    QTableView *view() const { return m_view; }

private:
    DataSource *m_source;
    QList<GridColumn> m_columns;
    QTableView *m_view;
};
