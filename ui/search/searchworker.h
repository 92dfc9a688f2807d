#pragma once

#include "store/search/searcher.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

// Runs searches on a thread of Qt's pool, so that a search while the user
// types never holds the window: the window hands a query and goes on; the
// result comes back as a signal. Each search gets the next number of a
// generation; a newer one makes every older search stop at its next look
// (Searcher's `stale`) and its result is dropped, so only the result of the
// last query given ever arrives.
class SearchWorker : public QObject {
    Q_OBJECT
public:
    explicit SearchWorker(QObject *parent = nullptr);
    ~SearchWorker() override;

    // The entries searched from now on (the running search keeps its own).
    void setSnapshot(std::shared_ptr<const SearchSnapshot> snapshot);
    const std::shared_ptr<const SearchSnapshot> &snapshot() const { return m_snapshot; }

    // Starts a search; any earlier one is given up. `arrange`, when given,
    // sorts the whole result on the search's thread before it is delivered.
    void search(const SearchQuery &query, std::function<void(const SearchSnapshot &, SearchResult &)> arrange = {});
    // Whether a search is under way whose result has not arrived.
    bool isBusy() const { return m_pending; }

signals:
    // The first results of the last search, as soon as there are a few
    // (the snapshot they index into is given along).
    void firstResults(const std::shared_ptr<const SearchSnapshot> &snapshot, const SearchResult &result);
    // The whole result of the last search.
    void finished(const std::shared_ptr<const SearchSnapshot> &snapshot, const SearchResult &result);

private:
    std::shared_ptr<const SearchSnapshot> m_snapshot;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    bool m_pending = false;
};
