/*
 * Gives Qt's accessibility layer one object for each slot of a calendar's day grid. install()
 * registers a factory; when Qt needs an interface for a calendar's view, the factory makes a
 * DayGridAccessible, which creates DayCell objects as they are asked for and keeps their ids. A
 * cell stores only the view and its child index, and works out its row, kind, date and state at
 * each call from the view, its model and the enclosing QCalendarWidget. The same cell therefore
 * names another date once the calendar turns to another month.
 */
#include "calendardays.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QTableView>

namespace {

// Fixed rather than taken from the system, so that dates and weekdays are spoken in Chinese
// whatever the system's language.
const QLocale &chinese()
{
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}

// Climbs the parent chain to the enclosing calendar; null when the view is in none, which callers
// have to test for.
QCalendarWidget *calendarOf(const QWidget *view)
{
    for (QWidget *w = view->parentWidget(); w; w = w->parentWidget())
        if (auto *calendar = qobject_cast<QCalendarWidget *>(w))
            return calendar;
    return nullptr;
}

// One child of the day grid: a day, a weekday name, or a slot of one of
// the view's hidden headers. `logical` is its index among the grid's
// children: (model row + 1) × (columns + 1) + model column + 1.
class DayCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    DayCell(QTableView *view, int logical) : m_view(view), m_logical(logical) {}

    enum class Kind { HeaderSlot, Weekday, WeekNumber, Day };

    int columns() const { return m_view->model()->columnCount(); }
    // Undoes the numbering described above: with 7 columns, child 19 is row 19 / 8 - 1 = 1 and
    // column 19 % 8 - 1 = 2. Header slots come out with a row or column of -1.
    int modelRow() const { return m_logical / (columns() + 1) - 1; }
    int modelColumn() const { return m_logical % (columns() + 1) - 1; }
    QModelIndex index() const { return m_view->model()->index(modelRow(), modelColumn()); }

    // The weekday names, when shown, are row 0 of the model itself, so the days start one row
    // lower. firstDayColumn() does the same for the week numbers.
    int firstDayRow(const QCalendarWidget *c) const
    {
        return c->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    }
    int firstDayColumn(const QCalendarWidget *c) const
    {
        return c->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    }

    Kind kind() const
    {
        const QCalendarWidget *c = calendarOf(m_view);
        if (modelRow() < 0 || modelColumn() < 0 || !c)
            return Kind::HeaderSlot;
        if (modelRow() < firstDayRow(c))
            return Kind::Weekday;
        if (modelColumn() < firstDayColumn(c))
            return Kind::WeekNumber;
        return Kind::Day;
    }

    // The date a day cell shows: its number, in the month shown unless it
    // is a late day in the first rows (the month before) or an early day in
    // the last rows (the month after).
    QDate date() const
    {
        const QCalendarWidget *c = calendarOf(m_view);
        bool ok = false;
        const int day = index().data(Qt::DisplayRole).toString().toInt(&ok);
        if (!c || !ok)
            return QDate();
        const int week = modelRow() - firstDayRow(c);
        // Counting from day 1 keeps addMonths() from shortening the date; January less one month
        // is December of the year before.
        QDate month(c->yearShown(), c->monthShown(), 1);
        // March 2024 with Monday first: the 26 in week 0 becomes 26 February and the 1 in week 5
        // becomes 1 April. The month's own days reach at most 14 in the first two rows and are
        // above 20 from week 4 on, so neither limit catches them.
        if (week <= 1 && day > 20)
            month = month.addMonths(-1);
        else if (week >= 4 && day < 15)
            month = month.addMonths(1);
        return QDate(month.year(), month.month(), day);
    }

    // A header slot has a row or column of -1, for which the model gives no index, so it counts as
    // not valid.
    bool isValid() const override { return m_view && m_view->model() && index().isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (kind()) {
        case Kind::HeaderSlot: return QString();
        case Kind::Weekday:
            if (t != QAccessible::Name)
                return QString();
            // dayName() counts from 1 for Monday to 7 for Sunday. With Sunday first and no week
            // numbers, column 1 gives (7 - 1 + 1 - 0) % 7 + 1 = 1, Monday.
            if (const QCalendarWidget *c = calendarOf(m_view))
                return chinese().dayName((int(c->firstDayOfWeek()) - 1 + modelColumn() - firstDayColumn(c)) % 7 + 1);
            return QString();
        case Kind::WeekNumber:
            return t == QAccessible::Name ? QStringLiteral("第%1周").arg(index().data().toString()) : QString();
        case Kind::Day: break;
        }
        const QDate d = date();
        // When no date can be made of the cell, its bare text is still spoken as the name.
        if (!d.isValid())
            return t == QAccessible::Name ? index().data().toString() : QString();
        if (t == QAccessible::Name)
            return chinese().toString(d, QStringLiteral("yyyy年M月d日 dddd"));
        if (t != QAccessible::Description)
            return QString();
        QStringList said;
        if (d == QDate::currentDate())
            said << QStringLiteral("今天");
        if (isSelected())
            said << QStringLiteral("已选中");
        return said.join(QStringLiteral("，"));
    }

    QRect rect() const override
    {
        if (!isValid() || kind() == Kind::HeaderSlot)
            return QRect();
        // visualRect() is relative to the viewport, while accessibility clients expect screen
        // coordinates.
        const QRect r = m_view->visualRect(index());
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override
    {
        switch (isValid() ? kind() : Kind::HeaderSlot) {
        // The corner slot has row -1 too, so it counts as a column header.
        case Kind::HeaderSlot: return modelRow() < 0 ? QAccessible::ColumnHeader : QAccessible::RowHeader;
        case Kind::Weekday: return QAccessible::ColumnHeader;
        case Kind::WeekNumber: return QAccessible::RowHeader;
        case Kind::Day: break;
        }
        return QAccessible::Cell;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid() || kind() == Kind::HeaderSlot) {
            s.invisible = true;
            return s;
        }
        if (kind() != Kind::Day)
            return s;
        const Qt::ItemFlags flags = index().flags();
        s.disabled = !(flags & Qt::ItemIsEnabled);
        s.selectable = s.focusable = bool(flags & Qt::ItemIsSelectable);
        s.selected = isSelected();
        // Both tests are needed: the view keeps its current index when the focus goes elsewhere.
        s.focused = m_view->hasFocus() && m_view->currentIndex() == index();
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast moves the pointer to the second base class; a plain `this` turned into void *
        // would point at the wrong part of the object.
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    // The selected day is the calendar's chosen date.
    bool isSelected() const override
    {
        const QCalendarWidget *c = calendarOf(m_view);
        return c && isValid() && kind() == Kind::Day && date() == c->selectedDate();
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return modelColumn(); }
    int rowIndex() const override { return modelRow(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    // Becomes null when the view is destroyed, which isValid() tests.
    QPointer<QTableView> m_view;
    int m_logical;
};

class DayGridAccessible : public QAccessibleWidget {
public:
    explicit DayGridAccessible(QTableView *view) : QAccessibleWidget(view, QAccessible::Table) {}

    // The cells were registered with Qt, so they are removed by id, which also deletes them.
    ~DayGridAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    QTableView *view() const { return static_cast<QTableView *>(widget()); }

    // Names the grid by the month shown, but only when no accessible name was set on the view.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && view()->accessibleName().isEmpty())
            if (const QCalendarWidget *c = calendarOf(view()))
                return chinese().toString(QDate(c->yearShown(), c->monthShown(), 1), QStringLiteral("yyyy年M月"));
        return QAccessibleWidget::text(t);
    }

    int childCount() const override
    {
        const QAbstractItemModel *m = view()->model();
        // One row and one column more than the model, for the header slots: a model of 7 × 7 has
        // 64 children.
        return m ? (m->rowCount() + 1) * (m->columnCount() + 1) : 0;
    }

    // Makes a cell at the first request and returns the same one afterwards, so that
    // indexOfChild() can recognise it by its pointer. An index out of range gives null.
    QAccessibleInterface *child(int logical) const override
    {
        if (logical < 0 || logical >= childCount())
            return nullptr;
        if (const auto found = m_cells.constFind(logical); found != m_cells.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto *cell = new DayCell(view(), logical);
        m_cells.insert(logical, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    // Searches only the cells child() has made so far; anything else gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto c = m_cells.constBegin(); c != m_cells.constEnd(); ++c)
            if (QAccessible::accessibleInterface(c.value()) == child)
                return c.key();
        return -1;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        return child(logicalIndex(current));
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(logicalIndex(at)) : nullptr;
    }

private:
    // The reverse of DayCell's modelRow() and modelColumn(): row 1, column 2 of 7 columns is 2 × 8
    // + 2 + 1 = 19.
    int logicalIndex(const QModelIndex &index) const
    {
        return (index.row() + 1) * (view()->model()->columnCount() + 1) + index.column() + 1;
    }

    // Child index to Qt's id for the cell; mutable because child() is const and fills it on
    // demand.
    mutable QHash<int, QAccessible::Id> m_cells;
};

// Returning null leaves the object to Qt's other factories. The view's class is private to Qt, so
// it is matched by name and used through its public base, QTableView.
QAccessibleInterface *dayGridFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QCalendarView") || !object || !object->isWidgetType())
        return nullptr;
    auto *view = qobject_cast<QTableView *>(object);
    return view && calendarOf(view) ? new DayGridAccessible(view) : nullptr;
}

} // namespace

namespace CalendarDays {

void install()
{
    // The static is initialised by the first call alone, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(dayGridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace CalendarDays
