/*
 * Holds the parts of undo, redo and the recycle bin that are the same for both back ends, and
 * leaves the rest to virtual methods. The public calls check that the connection is open, then
 * hand over to move(), putAside(), putBack() or dropFromBin(). Undo and redo go through take(),
 * which announces the touched rows only once move() has returned. Changes of own tables travel as
 * JSON images: recordRowChange() writes them, and moveRow() compares them with the present row
 * before it replaces it.
 */
#include "ledgerhistory.h"

#include "historyrows.h"
#include "ledgerbackend.h"
#include "ledgerconnection.h"
#include "sqlnames.h"
#include "store/messages/message.h"
#include "storeinternal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

using Kind = LedgerError::Kind;

namespace {

// A row image as JSON text: a whole number as a number, anything else but
// NULL as its text, so that both back ends read it back as they gave it.
QByteArray imageText(const std::optional<QVariantMap> &image)
{
    // No row gives an empty array, whereas a row without columns would give "{}"; imageOf() tells
    // the two apart by this.
    if (!image)
        return {};
    QJsonObject object;
    for (auto it = image->cbegin(); it != image->cend(); ++it) {
        // A true becomes 1, and a double such as 23.5 falls through to the last branch and is kept
        // as the text "23.5".
        const QVariant &v = it.value();
        if (!v.isValid() || v.isNull())
            object.insert(it.key(), QJsonValue::Null);
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt
                 || v.typeId() == QMetaType::Bool)
            object.insert(it.key(), QJsonValue(v.toLongLong()));
        else
            object.insert(it.key(), v.toString());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Reverses imageText(), except that whole numbers come back as qlonglong whatever integer type
// went in. Text that is not a JSON object gives an empty map, not nothing.
std::optional<QVariantMap> imageOf(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QVariantMap image;
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue v = it.value();
        if (v.isNull())
            image.insert(it.key(), QVariant());
        else if (v.isDouble())
            image.insert(it.key(), QVariant(qlonglong(v.toInteger())));
        else
            image.insert(it.key(), v.toString());
    }
    return image;
}

// Equal as the two back ends give values back: NULL only to NULL, the rest
// by their text.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // NULL is settled first because its text is empty too, and would otherwise equal an empty
    // string. After that the number 5 equals the text "5".
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    if (aNull || bNull)
        return aNull == bNull;
    return a.toString() == b.toString();
}

// " WHERE a = ? AND b = ?" for the key's columns, their values appended to `values`.
QString keyCondition(const QVariantMap &key, std::vector<QVariant> &values)
{
    // The map runs in the order of its column names, so the marks and the appended values line up:
    // for kind and item, item comes first. An empty key gives no condition and would match the
    // whole table; moveRow() turns such a key away beforehand.
    QString where;
    for (auto it = key.cbegin(); it != key.cend(); ++it) {
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND "))
                 + QString::fromUtf8(SqlNames::quoted(it.key().toUtf8())) + QStringLiteral(" = ?");
        values.push_back(it.value());
    }
    return where;
}

} // namespace

void LedgerHistory::recordRowChange(const QString &table, const QVariantMap &key,
                                    const std::optional<QVariantMap> &before, const std::optional<QVariantMap> &after)
{
    if (!isRecording())
        return;
    appendRowChange(table, imageText(key), imageText(before), imageText(after));
}

std::optional<QVariantMap> LedgerHistory::ownRow(const QString &table, const QStringList &columns,
                                                 const QVariantMap &key) const
{
    QStringList quotedColumns;
    for (const QString &c : columns)
        quotedColumns << QString::fromUtf8(SqlNames::quoted(c.toUtf8()));
    std::vector<QVariant> values;
    // keyCondition() fills `values` while this text is built, so the statement must be complete
    // before run() gets both.
    const QString sql = QStringLiteral("SELECT ") + quotedColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                        + QString::fromUtf8(SqlNames::quoted(table.toUtf8())) + keyCondition(key, values);
    const LedgerBackend::Rows rows = StoreInternal::backend(*m_connection).run(sql, values);
    if (rows.empty())
        return std::nullopt;
    QVariantMap image;
    // The values stand in the order of the SELECT list, which is that of `columns`.
    for (qsizetype i = 0; i < columns.size(); ++i)
        image.insert(columns[i], rows.front()[std::size_t(i)]);
    return image;
}

bool LedgerHistory::moveRow(const QString &table, const QByteArray &keyText, const QByteArray &beforeText,
                            const QByteArray &afterText, bool undoing)
{
    // A change without a usable key names no row, so it is passed over and counts as done.
    const std::optional<QVariantMap> key = imageOf(keyText);
    if (!key || key->isEmpty())
        return true;
    // `from` is what the row must hold now and `to` what it will hold. Undoing an insertion has
    // `from` but no `to`, so the row is only deleted; undoing a deletion has `to` but no `from`,
    // so it is only inserted.
    const std::optional<QVariantMap> from = imageOf(undoing ? afterText : beforeText);
    const std::optional<QVariantMap> to = imageOf(undoing ? beforeText : afterText);
    // Only the columns of the image are read and compared. Without an image the key's columns are
    // enough, since all that matters then is whether a row is there.
    const std::optional<QVariantMap> now = ownRow(table, from ? from->keys() : key->keys(), *key);
    if (bool(now) != bool(from))
        return false;
    if (from)
        for (auto it = from->cbegin(); it != from->cend(); ++it)
            if (!sameValue(now->value(it.key()), it.value()))
                return false;
    // Every comparison is behind us here, so a false return has written nothing. Deleting and
    // inserting, rather than updating, lets one path serve insertions, deletions and changes, even
    // one that alters the key itself.
    LedgerBackend &backend = StoreInternal::backend(*m_connection);
    const QString quotedTable = QString::fromUtf8(SqlNames::quoted(table.toUtf8()));
    if (now) {
        std::vector<QVariant> values;
        backend.run(QStringLiteral("DELETE FROM ") + quotedTable + keyCondition(*key, values), values);
    }
    if (to) {
        QStringList columns, marks;
        std::vector<QVariant> values;
        for (auto it = to->cbegin(); it != to->cend(); ++it) {
            columns << QString::fromUtf8(SqlNames::quoted(it.key().toUtf8()));
            marks << QStringLiteral("?");
            values.push_back(it.value());
        }
        backend.run(QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (")
                        + columns.join(QLatin1String(", ")) + QStringLiteral(") VALUES (")
                        + marks.join(QLatin1String(", ")) + QStringLiteral(")"),
                    values);
    }
    return true;
}

void LedgerHistory::requireOpen() const
{
    if (!m_connection->isOpen())
        throw LedgerError(Kind::State, Message{MessageId::ConnectionNotOpen});
}

int LedgerHistory::walk(bool undoing, std::optional<qint64> until,
                        const std::function<std::optional<HistoryStep>()> &next,
                        const std::function<void(const HistoryStep &)> &take)
{
    int taken = 0;
    for (;;) {
        // Asked afresh on each round, so `take` must have moved the history on by then, or the
        // same step would be offered again.
        const std::optional<HistoryStep> step = next();
        if (!step) {
            // Running out of steps is an error only when none was taken; otherwise the walk ends
            // with what it did.
            if (taken == 0)
                throw LedgerError(Kind::State, Message{undoing ? MessageId::NothingToUndo : MessageId::NothingToRedo});
            return taken;
        }
        // The step named by `until` may not be on offer, for example because it was set aside.
        // Undoing to 7 when 8 is followed by 6 takes 8 and stops here, before going too far.
        if (until && (undoing ? step->id < *until : step->id > *until))
            return taken;
        take(*step);
        ++taken;
        if (!until || step->id == *until)
            return taken;
    }
}

void LedgerHistory::announceApplied(const QHash<QString, QList<qint64>> &touched)
{
    // Sorted because a QHash has no fixed order, so that tables are announced in the same order
    // each time.
    QStringList tables = touched.keys();
    tables.sort();
    // The entries' rows by their keys; the own tables' rows have other keys
    // and are announced by table.
    for (const QString &table : tables) {
        if (touched.value(table).isEmpty())
            m_connection->announceChange({table});
        else
            m_connection->announceRowChange(table, touched.value(table));
    }
    emit applied(touched);
}

int LedgerHistory::take(bool undoing, std::optional<qint64> until, const Progress &progress)
{
    requireOpen();
    QHash<QString, QList<qint64>> touched;
    // When move() throws, the announcement below is skipped, so listeners hear nothing of a step
    // that failed.
    const int taken = move(undoing, until, progress, touched);
    announceApplied(touched);
    return taken;
}

HistoryStep LedgerHistory::undo(const Progress &progress)
{
    // Read before the move, since afterwards nextUndo() would give the step before this one.
    const std::optional<HistoryStep> step = nextUndo();
    take(true, std::nullopt, progress);
    return step.value_or(HistoryStep());
}

HistoryStep LedgerHistory::redo(const Progress &progress)
{
    const std::optional<HistoryStep> step = nextRedo();
    take(false, std::nullopt, progress);
    return step.value_or(HistoryStep());
}

int LedgerHistory::undoTo(qint64 stepId, const Progress &progress) { return take(true, stepId, progress); }
int LedgerHistory::redoTo(qint64 stepId, const Progress &progress) { return take(false, stepId, progress); }

void LedgerHistory::setAside(qint64 stepId, const QString &reason)
{
    requireOpen();
    putAside(stepId, reason);
}

QHash<QString, QList<qint64>> LedgerHistory::restore(const QList<qint64> &binIds)
{
    requireOpen();
    if (binIds.isEmpty())
        return {};
    return putBack(binIds);
}

void LedgerHistory::emptyBin(const QList<qint64> &binIds)
{
    // An empty list is passed on, because here it means the whole bin; in restore() it means
    // nothing to do.
    requireOpen();
    dropFromBin(binIds);
}
