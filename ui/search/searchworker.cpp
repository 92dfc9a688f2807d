/*
 * Runs each search on a pool thread over a read-only snapshot and hands results back through the
 * application's event loop. A shared generation number ties this together: each search takes the
 * next number, and work holding an older one is told to stop, or its results are dropped on
 * arrival. A snapshot must be set before searching.
 */
#include "searchworker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

SearchWorker::SearchWorker(QObject *parent) : QObject(parent), m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    qRegisterMetaType<SearchResult>();
    qRegisterMetaType<std::shared_ptr<const SearchSnapshot>>();
}

SearchWorker::~SearchWorker()
{
    // A search still running reads only what it holds (its snapshot and
    // the generation); bumping the number makes it stop soon.
    ++*m_generation;
}

void SearchWorker::setSnapshot(std::shared_ptr<const SearchSnapshot> snapshot) { m_snapshot = std::move(snapshot); }

void SearchWorker::search(const SearchQuery &query, std::function<void(const SearchSnapshot &, SearchResult &)> arrange)
{
    const quint64 mine = ++*m_generation;
    m_pending = true;
    // Nothing will be delivered without a snapshot, so pending is cleared here; the number just
    // taken still cancels an earlier search.
    if (!m_snapshot) {
        m_pending = false;
        return;
    }
    QPointer<SearchWorker> self(this);
    std::shared_ptr<std::atomic<quint64>> generation = m_generation;
    std::shared_ptr<const SearchSnapshot> snapshot = m_snapshot;
    (void)QtConcurrent::run([self, generation, snapshot, query, mine, arrange = std::move(arrange)] {
        auto stale = [&] { return generation->load() != mine; };
        auto deliver = [self, generation, snapshot, mine](SearchResult result, bool whole) {
            // Posted to qApp because the worker may be gone by now.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, snapshot, mine, result = std::move(result), whole] {
                    if (!self)
                        return;
                    // If search 2 starts while results of search 1 are queued, 1 != 2 drops them
                    // and pending stays set for search 2.
                    if (generation->load() != mine)
                        return;
                    if (whole) {
                        self->m_pending = false;
                        emit self->finished(snapshot, result);
                    } else {
                        emit self->firstResults(snapshot, result);
                    }
                },
                Qt::QueuedConnection);
        };
        SearchResult result =
            Searcher::search(*snapshot, query, stale, [&](const SearchResult &first) { deliver(first, false); });
        // Runs on the pool thread, so arrange must not touch widgets.
        if (arrange && result.complete)
            arrange(*snapshot, result);
        deliver(std::move(result), true);
    });
}
