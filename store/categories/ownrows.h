#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <vector>

class LedgerBackend;
class LedgerConnection;
class LedgerHistory;

// Writes rows of the part's own tables inside the caller's transaction and
// records each change in the step under way (LedgerHistory::recordRowChange),
// so that undo and redo take it back with the rest of the step.
class OwnRows {
public:
    explicit OwnRows(LedgerConnection &connection);

    LedgerBackend &backend() const { return m_backend; }

    // Runs `sql` (one statement that changes at most the row at `key` of
    // `table`, whose columns are `columns`) and records the row before and
    // after. Throws LedgerError.
    void write(const QString &table, const QStringList &columns, const QVariantMap &key, const QString &sql,
               const std::vector<QVariant> &values);
    // Inserts the row (column -> value, the key's among them) and records it.
    void insert(const QString &table, const QStringList &columns, const QVariantMap &key, const QVariantMap &row);
    // Inserts the row (column -> value, without "id") into a table whose
    // "id" the database gives (the file's INTEGER PRIMARY KEY, the server's
    // identity column), so that two programs adding at once never choose the
    // same one; records it and returns the id.
    qint64 insertWithNewId(const QString &table, const QStringList &columns, const QVariantMap &row);
    // Deletes the row at `key` and records it.
    void remove(const QString &table, const QStringList &columns, const QVariantMap &key);

private:
    LedgerBackend &m_backend;
    LedgerHistory &m_history;
};
