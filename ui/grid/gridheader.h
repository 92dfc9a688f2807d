#pragma once

#include <limits>

#include <QHeaderView>
#include <QSet>

class QMimeData;

// The column headers of a data grid. A click sorts (the grid decides the
// order), the small arrow at a section's right end opens the column's value
// filter, and a header dragged with the mouse is a drag of the column: onto
// the header row it moves the column, into the group-by box it groups by it.
// A group chip dropped onto the header row ungroups its column there.
// Sections are resized by their edges as usual.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    // The MIME type of a dragged column: "header:<grid>:<column>" for a
    // header section, "group:<grid>:<column>" for a group chip, where <grid>
    // tells one grid's drags from another's.
    static QString mimeType();
    static QMimeData *columnMime(const QString &kind, quintptr grid, int column);
    // Reads a column drag of the same grid: false if it is none.
    static bool readColumnMime(const QMimeData *mime, quintptr grid, QString *kind, int *column);

    explicit GridHeader(quintptr grid, QWidget *parent = nullptr);

    // The arrow that opens a section's filter, in header coordinates; null
    // when the section is too narrow to show it.
    QRect filterButtonRect(int logicalIndex) const;
    // The sections from `count` on are not arranged by (outside columns):
    // they have no filter arrow.
    void setArrangedSections(int count) { m_arrangedSections = count; }
    // Sections whose filter is set show the arrow highlighted.
    void setFilteredSections(const QSet<int> &sections);
    QSet<int> filteredSections() const { return m_filtered; }

    // Where a drop at x (header coordinates) would put a column: a visual index.
    int dropPosition(int x) const;

signals:
    void sortRequested(int logicalIndex, Qt::KeyboardModifiers modifiers);
    void filterButtonClicked(int logicalIndex);
    // The set of filtered sections changed.
    void filteredSectionsChanged();
    // A group chip was dropped on the header at a visual position.
    void ungroupRequested(int logicalIndex, int visualPosition);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int m_arrangedSections = std::numeric_limits<int>::max();
    bool onHandle(int x) const;
    void startDrag(int logicalIndex);

    quintptr m_grid;
    QSet<int> m_filtered;
    int m_pressed = -1;
    QPoint m_pressPos;
    int m_dropMarker = -1; // visual index a drop would insert before, -1 for none
};
