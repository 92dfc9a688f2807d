/*
 * Carries stored values between SQLite and QVariant without losing their storage class, and words
 * history steps and refusals for the user. columnValue() and bindValue() are the two directions of
 * that path, and sameValues() compares rows read that way. entryText() gives the short form of an
 * entry that describeChanges() and conflictError() build into their messages. Apart from the
 * constant table of column names, the functions share no state.
 */
#include "historyrows.h"

#include "sqlnames.h"
#include "store/messages/message.h"

#include <QStringList>
#include <QTimeZone>

#include <sqlite3.h>

namespace HistoryRows {

// The column order is a contract: entryText() picks date, item and amount out of a Values by
// position.
const TableColumns Tables[2] = {
    {"gain", {"本次进帐", "进帐时间", "进帐人", "备注"}},
    {"expen", {"消费金额", "消费日期", "消费者", "备注"}},
};

// The name is compared exactly, case included. The pointer returned leads into the static array,
// so callers need not free it.
const TableColumns *columnsOf(const QByteArray &table)
{
    for (const TableColumns &t : Tables)
        if (table == t.table)
            return &t;
    return nullptr;
}

QByteArray quoted(const char *name) { return SqlNames::quoted(QByteArray(name)); }

QByteArray columnList(const TableColumns &t)
{
    QByteArray list;
    for (int i = 0; i < 4; ++i)
        list += (i ? ", " : "") + quoted(t.columns[i]);
    return list;
}

Prepared::~Prepared() { sqlite3_finalize(st); }

QVariant columnValue(sqlite3_stmt *st, int column)
{
    // The type is asked for before any value is fetched, because SQLite's column getters may
    // convert the value and leave the type undefined afterwards.
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, column));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                                          sqlite3_column_bytes(st, column)));
    case SQLITE_BLOB: {
        const void *b = sqlite3_column_blob(st, column);
        return QVariant(QByteArray(static_cast<const char *>(b), sqlite3_column_bytes(st, column)));
    }
    default: return QVariant();
    }
}

void bindValue(sqlite3_stmt *st, int index, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    // These cases mirror what columnValue() produces. Any other type falls to the default and is
    // bound as text, so a whole number must arrive as a qlonglong: a plain int 7 would be stored
    // as the text "7".
    switch (v.typeId()) {
    case QMetaType::LongLong: sqlite3_bind_int64(st, index, v.toLongLong()); return;
    case QMetaType::Double: sqlite3_bind_double(st, index, v.toDouble()); return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because `b` is gone
        // when this returns, before the statement is stepped.
        sqlite3_bind_blob64(st, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(st, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

bool sameValues(const Values &a, const Values &b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Two NULLs count as equal here, unlike with SQL's =, and a NULL never equals a value, not
        // even an empty text.
        const bool an = !a[i].isValid() || a[i].isNull();
        const bool bn = !b[i].isValid() || b[i].isNull();
        if (an || bn) {
            if (an != bn)
                return false;
            continue;
        }
        // The types are compared first because QVariant's == converts between numbers: the integer
        // 5 and the real 5.0 would pass as equal although their storage classes differ.
        if (a[i].typeId() != b[i].typeId() || a[i] != b[i])
            return false;
    }
    return true;
}

// "YYYY-MM-DD HH:MM:SS.SSS" read by position: the history list reads ten
// thousand of them, and QDateTime::fromString with a format is slow.
QDateTime fromStored(const QString &text)
{
    const QStringView t(text);
    if (t.size() < 19)
        return {};
    // In "2024-03-05 10:20:30.125" the hour starts at 11, the second at 17 and the milliseconds at
    // 20, 23 characters in all; with 19 the milliseconds are 0. Separators are not checked. Digits
    // that cannot be read become 0, and a month or day of 0 makes the result invalid.
    auto number = [&](qsizetype at, qsizetype length) { return t.mid(at, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), t.size() >= 23 ? number(20, 3) : 0);
    return QDateTime(date, time, QTimeZone::utc());
}

void textResult(sqlite3_context *c, const QString &s)
{
    if (s.isEmpty()) {
        sqlite3_result_null(c);
        return;
    }
    const QByteArray u = s.toUtf8();
    sqlite3_result_text64(c, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

QString entryText(const Values &v)
{
    QStringList parts;
    // The remark, index 3, is left out. simplified() folds line breaks into spaces so the entry
    // stays on one line, a NULL or blank value drops out, and each part is cut to 40 characters
    // plus the ellipsis.
    for (int i : {1, 2, 0}) {
        const QString s = v[std::size_t(i)].toString().simplified();
        if (!s.isEmpty())
            parts << (s.size() > 40 ? s.left(40) + QStringLiteral("…") : s);
    }
    return parts.join(QLatin1Char(' '));
}

QString describeChanges(qint64 count, bool added, bool deleted, const Values &oldValues, const Values &newValues)
{
    // The count is tested first, so the flags and both rows matter only for exactly one change; a
    // count of 0 also takes this text.
    if (count != 1)
        return LedgerMessages::text(MessageId::StepChangeEntries, {QString::number(count)});
    if (added)
        return LedgerMessages::text(MessageId::StepAddEntry, {entryText(newValues)});
    if (deleted)
        return LedgerMessages::text(MessageId::StepDeleteEntry, {entryText(oldValues)});
    return LedgerMessages::text(MessageId::StepChangeEntry, {entryText(newValues)});
}

// Builds two texts from the same reason: one names the step by its label, the other has only the
// action and the reason.
HistoryConflict conflictError(bool undoing, qint64 stepId, const QString &stepLabel, const Values &entry)
{
    const QString what = LedgerMessages::text(undoing ? MessageId::Undo : MessageId::Redo);
    const QString why = LedgerMessages::text(MessageId::EntryChangedElsewhere, {entryText(entry)});
    return HistoryConflict(stepId, undoing, LedgerMessages::text(MessageId::HistoryConflict, {what, stepLabel, why}),
                           LedgerMessages::text(MessageId::HistoryConflictFound, {what, why}));
}

HistoryConflict rowConflictError(bool undoing, qint64 stepId, const QString &stepLabel)
{
    const QString what = LedgerMessages::text(undoing ? MessageId::Undo : MessageId::Redo);
    const QString why = LedgerMessages::text(MessageId::SettingsChangedElsewhere);
    return HistoryConflict(stepId, undoing, LedgerMessages::text(MessageId::HistoryConflict, {what, stepLabel, why}),
                           LedgerMessages::text(MessageId::HistoryConflictFound, {what, why}));
}

} // namespace HistoryRows
