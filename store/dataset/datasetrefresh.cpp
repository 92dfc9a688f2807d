// Dataset::refreshRows: the rows of a list follow a change another writer
// made, without reading the whole list again.
#include "dataset.h"

#include "store/messages/message.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/sqlnames.h"
#include "store/sqlite/storeinternal.h"

#include <QSet>

#include <algorithm>

namespace {

QString quotedName(const QString &name) { return QString::fromUtf8(SqlNames::quoted(name.toUtf8())); }

} // namespace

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
        setCurrentRow(std::min(row, recordCount() - 1));
        return true;
    }

    // The statement itself, narrowed to one key: the same columns, the same
    // parameters, and the rows it would list.
    const QString sql = QStringLiteral("SELECT * FROM (") + m_sql.join(QLatin1Char('\n'))
                        + QStringLiteral(") AS ledgora_listed WHERE ") + quotedName(fieldName(m_keyField))
                        + QStringLiteral(" = :ledgora_key");
    LedgerBackend &backend = StoreInternal::backend(*m_connection);
    QHash<QString, QString> parameters = m_parameters;
    RowStore found(fields);
    QHash<qint64, int> foundAt;
    std::vector<LedgerBackend::Field> columns;
    RowStore one;
    for (qint64 key : keys) {
        if (foundAt.contains(key))
            continue;
        parameters.insert(QStringLiteral("ledgora_key"), QString::number(key));
        backend.read(sql, parameters, columns, one);
        if (int(columns.size()) != fields)
            throw LedgerError(LedgerError::Kind::Database, Message{MessageId::ListColumnsChanged});
        if (one.rowCount() > 0) {
            std::vector<CellView> cells(static_cast<std::size_t>(fields));
            for (int c = 0; c < fields; ++c)
                cells[std::size_t(c)] = one.cell(0, c);
            found.appendRow(cells);
            foundAt.insert(key, found.rowCount() - 1);
        } else {
            foundAt.insert(key, -1);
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
    for (auto it = foundAt.cbegin(); it != foundAt.cend(); ++it) {
        const auto listed = listedAt.constFind(it.key());
        if (it.value() >= 0 && listed != listedAt.cend()) {
            countRow(listed.value(), -1);
            m_rows.copyRow(listed.value(), found, it.value(), all);
            countRow(listed.value(), 1);
            emit rowChanged(listed.value());
        } else if (it.value() >= 0) {
            coming << it.key();
        } else if (listed != listedAt.cend()) {
            leaving << listed.value();
        }
    }
    std::sort(leaving.begin(), leaving.end(), std::greater<int>());
    for (int r : leaving) {
        countRow(r, -1);
        m_rows.remove(r);
        if (r < m_current)
            --m_current;
        else if (r == m_current)
            currentGone = true;
        emit rowRemoved(r);
    }
    std::sort(coming.begin(), coming.end());
    for (qint64 key : coming) {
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
        countRow(at, 1);
        if (m_current >= at && !currentGone)
            ++m_current;
        emit rowInserted(at);
    }
    if (currentGone || m_current >= recordCount())
        m_current = std::min(std::max(m_current, 0), recordCount() - 1);
    if (m_current < 0 && recordCount() > 0)
        m_current = 0;
    if (m_current != currentBefore || currentGone)
        emit currentChanged(m_current);
    // The rows of one announced change (an undo, a redo) are taken in: the
    // sums follow the table again, unless another change came before it.
    // While a month is listed, rows of other months may have changed too:
    // neither the sums nor the whole table's rows can tell.
    if (m_kept.amountField >= 0 && listsWholeTable()
        && m_connection->changeCount(QString::fromUtf8(m_table)) == m_kept.seenChanges + 1)
        markSumsInStep();
    dropWholeRows();
    return true;
}
