// Dataset::refreshRows: the rows of a list follow a change another writer
// made, without reading the whole list again.
#include "dataset.h"

#include "parameter.h"
#include "storeinternal.h"

#include <QSet>

#include <algorithm>

#include <sqlite3.h>

namespace {

// Finalizes the statement on every way out of refreshRows(), the throws included; finalizing a
// null pointer does nothing.
struct Prepared {
    sqlite3_stmt *st = nullptr;
    ~Prepared() { sqlite3_finalize(st); }
};

// An inner quote is doubled so that it cannot end the name: a"b becomes "a""b".
QByteArray quotedName(const QString &name)
{
    QByteArray q = name.toUtf8();
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

} // namespace

// With a key column, reads the row of each key into a side store first, then changes, removes and
// inserts rows in m_rows, so an error while reading throws before the list is altered. Returns
// false, with nothing done, while an edit is open.
bool Dataset::refreshRows(const QList<qint64> &keys)
{
    if (!isActive() || keys.isEmpty())
        return true;
    if (isEditing())
        return false;
    const int fields = fieldCount();
    if (m_keyField < 0) {
        const int row = m_current;
        close();
        open();
        // Row 9 of a list now 5 long becomes 4; an empty list gives -1.
        setCurrentRow(std::min(row, recordCount() - 1));
        return true;
    }

    // The statement itself, narrowed to one key: the same columns, the same
    // parameters, and the rows it would list.
    const QByteArray sql = "SELECT * FROM (" + m_sql.join(QLatin1Char('\n')).toUtf8() + ") WHERE "
                           + quotedName(fieldName(m_keyField)) + " = :ledgora_key";
    sqlite3 *db = StoreInternal::handle(*m_connection);
    Prepared s;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s.st, nullptr);
    if (rc != SQLITE_OK)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
    if (sqlite3_column_count(s.st) != fields)
        throw LedgerError(LedgerError::Kind::Database, QStringLiteral("列表的列与查询结果不一致，请重新显示列表。"));
    RowStore found(fields);
    QHash<qint64, int> foundAt;
    for (qint64 key : keys) {
        if (foundAt.contains(key))
            continue;
        // SQLite refuses new bindings on a stepped statement until it is reset.
        sqlite3_reset(s.st);
        for (int i = 1, n = sqlite3_bind_parameter_count(s.st); i <= n; ++i) {
            // SQLite returns the name with its prefix character, which the + 1 skips.
            const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(s.st, i) + 1);
            if (name == QLatin1String("ledgora_key"))
                sqlite3_bind_int64(s.st, i, key);
            else
                sqlite3_bind_int64(s.st, i, parameterValue(name, m_parameters.value(name.toLower())));
        }
        rc = sqlite3_step(s.st);
        if (rc == SQLITE_ROW) {
            found.appendFrom(s.st);
            // The value is the row's index in found; -1 below marks a key the statement no longer
            // lists.
            foundAt.insert(key, found.rowCount() - 1);
        } else if (rc == SQLITE_DONE) {
            foundAt.insert(key, -1);
        } else {
            throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
        }
    }

    // Where the keys stand in the list now: one pass over the rows.
    QHash<qint64, int> listedAt;
    for (int r = 0, n = recordCount(); r < n; ++r) {
        const CellView k = m_rows.cell(r, m_keyField);
        if (k.type == CellView::Integer && foundAt.contains(k.integer()))
            listedAt.insert(k.integer(), r);
    }

    const std::vector<bool> all(std::size_t(fields), true);
    const int currentBefore = m_current;
    bool currentGone = false;

    // Changed rows in place, then the rows that left (from the bottom up),
    // then the rows that came.
    QList<int> leaving;
    QList<qint64> coming;
    // Overwriting in place shifts no row, so the positions in listedAt hold through this loop.
    for (auto it = foundAt.cbegin(); it != foundAt.cend(); ++it) {
        const auto listed = listedAt.constFind(it.key());
        if (it.value() >= 0 && listed != listedAt.cend()) {
            m_rows.copyRow(listed.value(), found, it.value(), all);
            emit rowChanged(listed.value());
        } else if (it.value() >= 0) {
            coming << it.key();
        } else if (listed != listedAt.cend()) {
            leaving << listed.value();
        }
    }
    // From the bottom up, a removal leaves the remaining positions valid: taking out 7 first does
    // not move 3.
    std::sort(leaving.begin(), leaving.end(), std::greater<int>());
    for (int r : leaving) {
        m_rows.remove(r);
        if (r < m_current)
            --m_current;
        else if (r == m_current)
            currentGone = true;
        emit rowRemoved(r);
    }
    std::sort(coming.begin(), coming.end());
    for (qint64 key : coming) {
        // The new row goes before the first larger key, or at the end: 6 among 4 and 9 lands at 1.
        int at = recordCount();
        for (int r = 0, n = recordCount(); r < n; ++r) {
            const CellView k = m_rows.cell(r, m_keyField);
            if (k.type == CellView::Integer && k.integer() > key) {
                at = r;
                break;
            }
        }
        m_rows.insertBlank(at);
        m_rows.copyRow(at, found, foundAt.value(key), all);
        // A row inserted at or above the current one pushes it down, so the index follows.
        if (m_current >= at && !currentGone)
            ++m_current;
        emit rowInserted(at);
    }
    // After its row is removed the index already names the one that moved up; it is pulled back
    // only when past the end, 4 becoming 3 in a list of 4.
    if (currentGone || m_current >= recordCount())
        m_current = std::min(std::max(m_current, 0), recordCount() - 1);
    if (m_current < 0 && recordCount() > 0)
        m_current = 0;
    // The index may be unchanged and yet name another row, hence the test of currentGone.
    if (m_current != currentBefore || currentGone)
        emit currentChanged(m_current);
    return true;
}
