/*
 * Wraps a table view in a layout without margins, so the view fills the whole grid widget.
 */
#include "dbgrid.h"

#include <QTableView>
#include <QVBoxLayout>

DbGrid::DbGrid(DataSource *source, const QList<GridColumn> &columns, QWidget *parent)
    : QWidget(parent), m_source(source), m_columns(columns), m_view(new QTableView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}
