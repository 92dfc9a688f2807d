#pragma once

// What a start-up benchmark waits for: both lists' grids painted with rows.
// Header only: the benchmarks that use it link the program's interface.

#include "ui/grid/dbgrid.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <cstdint>
#include <ctime>

// The clock the parent starts a child by and the child says "painted" by.
inline std::int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Counts the paint events of a widget, to tell that the rows were drawn.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The window's two grids, income and expense, watched from before the window
// is shown. wait() makes each list's page current in turn, as a user's
// first look at the hidden one would, and returns once both grids have
// painted rows.
class GridsPainted {
public:
    // An empty `missing()` when both grids are there.
    explicit GridsPainted(QWidget *window) : m_window(window)
    {
        for (int i = 0; i < 2; ++i) {
            m_grids[i] = window->findChild<DbGrid *>(QString::fromLatin1(Names[i]));
            if (!m_grids[i] || !m_grids[i]->view()) {
                m_missing = QStringLiteral("no grid %1").arg(QLatin1String(Names[i]));
                return;
            }
            m_painted[i] = new PaintCounter(m_grids[i]->view()->viewport());
        }
    }
    QString missing() const { return m_missing; }

    // An empty text when both painted within `limitMs`, else what did not.
    QString wait(qint64 limitMs)
    {
        QElapsedTimer waited;
        waited.start();
        for (int i = 0; i < 2; ++i) {
            for (QTabWidget *tabs : m_window->findChildren<QTabWidget *>())
                for (int t = 0; t < tabs->count(); ++t)
                    if (tabs->widget(t)->isAncestorOf(m_grids[i]) && tabs->currentIndex() != t)
                        tabs->setCurrentIndex(t);
            while (m_painted[i]->count == 0 || !m_grids[i]->view()->indexAt(QPoint(2, 2)).isValid()) {
                if (waited.elapsed() > limitMs)
                    return QStringLiteral("grid %1 painted no rows at start-up").arg(QLatin1String(Names[i]));
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
                QCoreApplication::sendPostedEvents();
            }
        }
        return {};
    }

private:
    static constexpr const char *Names[2] = {"cxGrid1", "cxGrid2"};
    QWidget *m_window;
    DbGrid *m_grids[2] = {nullptr, nullptr};
    PaintCounter *m_painted[2] = {nullptr, nullptr};
    QString m_missing;
};
