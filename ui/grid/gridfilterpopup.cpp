/*
 * Fills a popup list from the model's filter choices and turns the picked row back into a filter.
 * The constructor takes the choices once and selects the active one; clicks and keyboard
 * activation both go to choose(), which sets the filter and closes the popup.
 */
#include "gridfilterpopup.h"

#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

GridFilterPopup::GridFilterPopup(GridModel *model, int column, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_model(model), m_column(column), m_list(new QListView(this)),
      m_entries(new QStringListModel(this))
{
    setObjectName(QStringLiteral("gridFilterPopup"));
    // close() also deletes the popup, so its pointer must not be kept after choose().
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);

    m_choices = model->filterChoices(column);
    QStringList texts{allText()};
    int current = 0;
    const auto active = model->filter(column);
    for (int i = 0; i < m_choices.size(); ++i) {
        texts << m_choices[i].display;
        // Entry 0 is "(全部)", so choice i sits in row i + 1. With no filter, or one not among the
        // choices, row 0 stays current.
        if (active && *active == m_choices[i].value)
            current = i + 1;
    }
    m_entries->setStringList(texts);
    m_list->setModel(m_entries);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setCurrentIndex(m_entries->index(current));
    m_list->scrollTo(m_list->currentIndex());
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { choose(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &i) { choose(i.row()); });

    const int rows = std::min<int>(12, int(texts.size()));
    const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height() + 2);
    int width = 0;
    // Only the first 200 texts are measured, which bounds the cost of a long list.
    for (int i = 0; i < std::min<int>(200, int(texts.size())); ++i)
        width = std::max(width, fontMetrics().horizontalAdvance(texts[i]));
    resize(std::clamp(width + 40, 140, 420), rows * rowHeight + 8);
}

QStringList GridFilterPopup::entries() const { return m_entries->stringList(); }

void GridFilterPopup::choose(int row)
{
    // A row equal to the size is valid, since the list has one entry more than the choices.
    if (row < 0 || row > m_choices.size())
        return;
    if (row == 0)
        m_model->setFilter(m_column, std::nullopt);
    else
        m_model->setFilter(m_column, m_choices[row - 1].value);
    close();
}
