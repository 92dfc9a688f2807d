#pragma once

#include "gridmodel.h"

#include <QFrame>

class QListView;
class QStringListModel;

// The drop-down list of a column header: "(全部)" to clear the column's
// filter, then "(空白)" when there are blanks, then the column's distinct
// values in sort order. A click on an entry sets the filter and closes it.
class GridFilterPopup : public QFrame {
    Q_OBJECT
public:
    GridFilterPopup(GridModel *model, int column, QWidget *parent = nullptr);

    static QString allText() { return QStringLiteral("(全部)"); }

    int column() const { return m_column; }
    QListView *list() const { return m_list; }
    // The entries as shown, "(全部)" first.
    QStringList entries() const;
    // Chooses an entry as a click would.
    void choose(int row);

private:
    GridModel *m_model;
    int m_column;
    QList<GridModel::FilterChoice> m_choices;
    QListView *m_list;
    QStringListModel *m_entries;
};
