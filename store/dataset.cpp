/*
 * Loads the result of one query into memory and lets one row at a time be added, changed or
 * deleted in the table it came from. open() fills m_rows; edit() copies the current row into
 * m_buffer and an insert starts it blank; the setters change only that buffer, until post() writes
 * it through writeRow() or cancel() drops it. Moving to another row or starting a new entry
 * settles the pending one first. Updates and deletions are matched against the values as they were
 * read, so a row whose listed columns were altered elsewhere is refused rather than overwritten.
 */
#include "dataset.h"

#include "ledgerhistory.h"
#include "parameter.h"
#include "storeinternal.h"

#include <QDate>

#include <sqlite3.h>

namespace {

using Kind = LedgerError::Kind;

// Doubling the quotes keeps a name with a quote in it one SQL identifier: a"b becomes "a""b".
QByteArray quotedName(const QByteArray &name)
{
    QByteArray q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// Picks the SQLite storage class from the variant's type. Dates are stored as ISO text such as
// 2024-03-01, and types not listed go in as their string form. SQLITE_TRANSIENT makes SQLite copy
// the bytes, which is needed because the local byte arrays are gone before the statement is
// stepped.
void bindVariant(sqlite3_stmt *st, int index, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        sqlite3_bind_int64(st, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(st, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDate: {
        const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text64(st, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(st, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

// Binds a stored cell with the storage class it was read with, so that the IS comparisons of
// matchClause() see the same value and not a converted one.
void bindCell(sqlite3_stmt *st, int index, const CellView &c)
{
    switch (c.type) {
    case CellView::Null: sqlite3_bind_null(st, index); break;
    case CellView::Integer: sqlite3_bind_int64(st, index, c.integer()); break;
    case CellView::Real: sqlite3_bind_double(st, index, c.real()); break;
    case CellView::Text:
        sqlite3_bind_text64(st, index, c.bytes.data(), c.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case CellView::Blob: sqlite3_bind_blob64(st, index, c.bytes.data(), c.bytes.size(), SQLITE_TRANSIENT); break;
    }
}

// Whether a pending value is the stored one, storage class included.
bool sameValue(const CellView &c, const QVariant &v)
{
    const bool vNull = !v.isValid() || v.isNull();
    if (c.isNull() || vNull)
        return c.isNull() && vNull;
    const QVariant stored = c.toVariant();
    // The types are compared first because QVariant equality converts between numbers: 1 and 1.0
    // would pass as equal although they are stored differently.
    return stored.typeId() == v.typeId() && stored == v;
}

// Half of a UTF-16 surrogate pair has no UTF-8 form: stored, it would come
// back as another character.
bool hasUnpairedSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A valid pair is stepped over as a whole, so its low half is not taken for a lone one.
        // D83D DE00 passes; D83D at the end of the text, or DE00 without a high half before it, is
        // reported.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

// Finalizes the statement on every way out of a scope, exceptions included; finalizing a null
// statement does nothing.
struct Prepared {
    sqlite3_stmt *st = nullptr;
    ~Prepared() { sqlite3_finalize(st); }
};

} // namespace

Dataset::Dataset(LedgerConnection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
}

void Dataset::clearSql()
{
    // The loaded rows belong to the old query text, so they go before the text changes. Field
    // kinds are not cleared here and stay in force for the next query.
    close();
    m_sql.clear();
    m_parameters.clear();
}

void Dataset::addSql(const QString &line)
{
    close();
    m_sql << line;
}

// Kinds are kept by lower-case name, not by column number, so they can be set before open() has
// made any fields.
void Dataset::setFieldKind(const QString &name, FieldKind kind) { m_kinds.insert(name.toLower(), kind); }

FieldKind Dataset::fieldKind(int field) const
{
    if (field < 0 || field >= fieldCount())
        return FieldKind::Text;
    return m_kinds.value(m_fields[std::size_t(field)].name.toLower(), FieldKind::Text);
}

void Dataset::setParameter(const QString &name, const QString &text) { m_parameters.insert(name.toLower(), text); }

int Dataset::fieldIndex(const QString &name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void Dataset::requireActive() const
{
    if (!isActive())
        throw LedgerError(Kind::State, QStringLiteral("列表没有打开，不能进行这项操作。"));
}

// Announces only real changes of state; setting the present state again emits nothing.
void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// Everything is read into local variables and moved into the members only at the end, so an error
// on the way leaves the dataset inactive, with no half-loaded list.
void Dataset::open()
{
    if (isActive())
        return;
    if (!m_connection->isOpen())
        throw LedgerError(Kind::State, QStringLiteral("数据库连接没有打开。"));
    sqlite3 *db = StoreInternal::handle(*m_connection);
    const QByteArray text = m_sql.join(QLatin1Char('\n')).toUtf8();

    Prepared s;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v3(db, text.constData(), int(text.size()), 0, &s.st, &tail);
    if (rc != SQLITE_OK)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Read);
    if (!s.st)
        throw LedgerError(Kind::Database, QStringLiteral("查询语句是空的。"));
    // SQLite prepares the first statement only and points tail at what follows it. White space
    // there is fine, anything else is refused instead of being silently left unrun.
    if (!QByteArray(tail).trimmed().isEmpty())
        throw LedgerError(Kind::Database, QStringLiteral("一次只能执行一条查询语句。"));

    // Parameters by name only; each text becomes the number it spells.
    for (int i = 1, n = sqlite3_bind_parameter_count(s.st); i <= n; ++i) {
        const char *raw = sqlite3_bind_parameter_name(s.st, i);
        // SQLite gives no name for a plain ? and keeps the prefix of the others, so this test lets
        // :a through and turns away ?, ?1, @a and $a.
        if (!raw || raw[0] != ':')
            throw LedgerError(Kind::BadParameter, QStringLiteral("查询语句的参数必须有名称（:a 这样的形式）。"));
        const QString name = QString::fromUtf8(raw + 1);
        const auto found = m_parameters.constFind(name.toLower());
        if (found == m_parameters.constEnd())
            throw LedgerError(Kind::BadParameter, QStringLiteral("查询参数 %1 没有赋值。").arg(name));
        sqlite3_bind_int64(s.st, i, parameterValue(name, found.value()));
    }

    const int columns = sqlite3_column_count(s.st);
    std::vector<Field> fields(static_cast<std::size_t>(columns));
    QByteArray table;
    // Decides whether the result can be traced to a single table. A computed column has no origin
    // and does not count against it, but columns from two different tables clear the name, and the
    // search for a key below is then skipped.
    bool oneTable = columns > 0;
    for (int c = 0; c < columns; ++c) {
        fields[std::size_t(c)].name = QString::fromUtf8(sqlite3_column_name(s.st, c));
        const char *t = sqlite3_column_table_name(s.st, c);
        const char *origin = sqlite3_column_origin_name(s.st, c);
        if (t && origin) {
            fields[std::size_t(c)].originColumn = origin;
            if (table.isEmpty())
                table = t;
            else if (table != t)
                oneTable = false;
        }
    }
    if (!oneTable)
        table.clear();

    RowStore rows(columns);
    m_connection->resetScan();
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
        rows.appendFrom(s.st);
    // The loop also ends on errors such as a lock; without this test a list cut short would pass
    // for a complete one.
    if (rc != SQLITE_DONE)
        throw m_connection->errorFor(rc, LedgerConnection::Access::Read);

    // The table's integer key, when it has one, identifies a row for changes.
    // This is a second read of the file: another program's lock can refuse
    // it as well, and then the open fails rather than going on without a key.
    int keyField = -1;
    if (!table.isEmpty()) {
        Prepared info;
        const QByteArray sql = "PRAGMA table_info(" + quotedName(table) + ")";
        rc = sqlite3_prepare_v2(db, sql.constData(), -1, &info.st, nullptr);
        if (rc != SQLITE_OK)
            throw m_connection->errorFor(rc, LedgerConnection::Access::Read);
        QByteArray keyColumn;
        int keys = 0;
        while ((rc = sqlite3_step(info.st)) == SQLITE_ROW) {
            // Column 5 of table_info is 0 for a column outside the primary key and otherwise its
            // place in the key, counted from 1. Columns 1 and 2 are the name and the declared
            // type.
            if (sqlite3_column_int(info.st, 5) > 0) {
                ++keys;
                const QByteArray type = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(info.st, 2)));
                if (type.compare("INTEGER", Qt::CaseInsensitive) == 0)
                    keyColumn = reinterpret_cast<const char *>(sqlite3_column_text(info.st, 1));
            }
        }
        if (rc != SQLITE_DONE)
            throw m_connection->errorFor(rc, LedgerConnection::Access::Read);
        // Both parts of a two-column key are counted, giving keys = 2 and no key field. The key
        // must also be among the columns of the result; if the query leaves it out, m_keyField
        // stays -1.
        if (keys == 1 && !keyColumn.isEmpty())
            for (int c = 0; c < columns; ++c)
                if (fields[std::size_t(c)].originColumn.compare(keyColumn, Qt::CaseInsensitive) == 0)
                    keyField = c;
    }

    // From here on nothing is read from the database. All members are set before the first signal,
    // so a receiver that asks for rows or fields finds the new list complete.
    m_fields = std::move(fields);
    m_table = table;
    m_keyField = keyField;
    m_rows = std::move(rows);
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_buffer.clear();
    m_typed.clear();
    m_state = State::Browse;
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
}

void Dataset::run(Statement statement, const QList<QPair<QString, QString>> &parameters)
{
    close();
    // Clears the parameters as well, so a value given for an earlier statement cannot slip into
    // this one.
    clearSql();
    addSql(Statements::text(statement));
    for (const auto &[name, text] : parameters)
        setParameter(name, text);
    open();
}

void Dataset::close()
{
    if (!isActive())
        return;
    // A pending entry or change is dropped here without being posted; a caller that wants it saved
    // has to settle or post first.
    m_state = State::Inactive;
    m_rows.reset(0);
    m_fields.clear();
    m_table.clear();
    m_keyField = -1;
    m_current = -1;
    m_buffer.clear();
    m_typed.clear();
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
}

void Dataset::setCurrentRow(int row)
{
    requireActive();
    if (row < 0 || row >= recordCount() || row == m_current)
        return;
    if (isEditing()) {
        const int pending = m_current;
        // Has to be worked out before settle(), which ends the insert. An untouched new entry is
        // removed by it, and the rows below move up by one: with the blank entry at row 2, a
        // request for row 5 must go to row 4.
        const bool dropped = m_state == State::Insert && !hasChanges();
        settle();
        if (dropped && row > pending)
            --row;
    }
    // Cancelling the blank entry may already have made the wanted row current and announced it.
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
}

QVariant Dataset::value(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount())
        return QVariant();
    // The row being edited is answered from the buffer, so views and sums see the pending values
    // before they are posted.
    if (row == m_current && isEditing())
        return m_buffer[std::size_t(field)];
    return m_rows.cell(row, field).toVariant();
}

// The buffer has a value for each field only while a row is being added or changed, so this is to
// be called in those states.
CellView Dataset::pendingView(int field, StoredValue::Holder &holder) const
{
    if (field < 0 || field >= fieldCount())
        return CellView();
    return StoredValue::view(m_buffer[std::size_t(field)], holder);
}

void Dataset::setFieldValue(int field, const QVariant &value)
{
    if (!isEditing())
        throw LedgerError(Kind::State, QStringLiteral("当前记录不在添加或修改状态，不能写入。"));
    if (field < 0 || field >= fieldCount())
        throw LedgerError(Kind::State, QStringLiteral("列表中没有这一列。"));
    m_buffer[std::size_t(field)] = value;
    // A value set directly replaces what was typed, and with it any refusal that would still hold
    // up post().
    m_typed[std::size_t(field)] = Typed();
    emit rowChanged(m_current);
}

void Dataset::setFieldText(int field, const QString &text)
{
    if (!isEditing())
        throw LedgerError(Kind::State, QStringLiteral("当前记录不在添加或修改状态，不能写入。"));
    if (field < 0 || field >= fieldCount())
        throw LedgerError(Kind::State, QStringLiteral("列表中没有这一列。"));
    const FieldInput input = FieldKinds::read(fieldKind(field), text);
    // A refused text stands for the stored value (nothing, for a new
    // entry), whatever was accepted keystrokes before: the sums do not
    // count half of what the user typed, and the refusal stops a post.
    if (input.accepted())
        m_buffer[std::size_t(field)] = input.value;
    else
        m_buffer[std::size_t(field)] = m_state == State::Edit ? m_rows.cell(m_current, field).toVariant() : QVariant();
    // The text is kept even when refused, so that text() goes on showing what the user typed, and
    // the refusal is kept for refusal() and post().
    m_typed[std::size_t(field)] = Typed{text, input.refusal, true};
    emit rowChanged(m_current);
}

QString Dataset::refusal(int field) const
{
    if (!isEditing() || field < 0 || field >= fieldCount())
        return QString();
    return m_typed[std::size_t(field)].refusal;
}

QString Dataset::text(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount())
        return QString();
    if (row == m_current && isEditing()) {
        const Typed &typed = m_typed[std::size_t(field)];
        // For a refused text the buffer holds the stored value or nothing, so the typed text is
        // shown instead; accepted input is shown in the form of its field kind.
        if (typed.present && !typed.refusal.isEmpty())
            return typed.text;
        return FieldKinds::shown(fieldKind(field), m_buffer[std::size_t(field)]);
    }
    return FieldKinds::shown(fieldKind(field), m_rows.cell(row, field).toVariant());
}

bool Dataset::hasChanges() const
{
    if (!isEditing())
        return false;
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
        // A refused text counts as a change even though the buffer may equal the stored row.
        // settle() then goes to post(), which throws the refusal, and not to cancel(), which would
        // discard the typing.
        if (!m_typed[f].refusal.isEmpty())
            return true;
        const QVariant &v = m_buffer[f];
        // A new entry has no stored values to compare with, so any value that is not null makes it
        // changed.
        if (m_state == State::Insert ? (v.isValid() && !v.isNull()) : !sameValue(m_rows.cell(m_current, int(f)), v))
            return true;
    }
    return false;
}

// When post() throws, the row stays in editing and the exception passes through the caller, so
// setCurrentRow() does not move and insertAt() adds nothing.
void Dataset::settle()
{
    if (!isEditing())
        return;
    if (hasChanges())
        post();
    else
        cancel();
}

// The negative numbers are markers and not rows: -1 means at the current row, -2 after the last
// one.
void Dataset::insert() { insertAt(-1); }
void Dataset::append() { insertAt(-2); }

void Dataset::insertAt(int where)
{
    requireActive();
    if (!canModify())
        throw LedgerError(Kind::State, QStringLiteral("这个列表不能添加记录。"));
    // Comes before the row is computed, because cancelling a blank entry removes a row and changes
    // m_current.
    settle();
    // With row 3 current in a list of 10, insert() gives row 3 and pushes the old one down, while
    // append() gives row 10. In an empty list both give 0.
    const int row = where == -2 || m_current < 0 ? (where == -2 ? recordCount() : 0) : m_current;
    m_rows.insertBlank(row);
    m_buffer.assign(m_fields.size(), QVariant());
    m_typed.assign(m_fields.size(), Typed());
    // Kept for cancel(), which returns to this row when the new entry is given up.
    m_formerRow = m_current;
    m_current = row;
    m_state = State::Insert;
    emit rowInserted(row);
    emit currentChanged(row);
    emit stateChanged(m_state);
}

void Dataset::edit()
{
    requireActive();
    if (isEditing())
        return;
    if (!canModify())
        throw LedgerError(Kind::State, QStringLiteral("这个列表不能修改。"));
    if (m_current < 0)
        throw LedgerError(Kind::State, QStringLiteral("列表中没有可以修改的记录。"));
    // Starts from a copy of the stored row, so fields that are not touched compare equal in
    // hasChanges() and stay out of the UPDATE.
    m_buffer.resize(m_fields.size());
    for (int f = 0; f < fieldCount(); ++f)
        m_buffer[std::size_t(f)] = m_rows.cell(m_current, f).toVariant();
    m_typed.assign(m_fields.size(), Typed());
    setState(State::Edit);
}

// Matches the row as it was read: every column of the table, key included,
// compared with IS so that NULLs match. Without a key, the first such row.
QByteArray Dataset::matchClause() const
{
    // Makes one placeholder for each table column, in field order. Binding goes by position, so
    // the lists of originals in post() and remove() must be built in that same order.
    QByteArray match;
    for (const Field &f : m_fields) {
        if (f.originColumn.isEmpty())
            continue;
        if (!match.isEmpty())
            match += " AND ";
        match += quotedName(f.originColumn) + " IS ?";
    }
    if (m_keyField >= 0)
        return match;
    // Without a key two rows may be alike in every listed column; picking one rowid keeps the
    // statement from changing both.
    return "rowid = (SELECT rowid FROM " + quotedName(m_table) + " WHERE " + match + " LIMIT 1)";
}

// Lists the columns in the order in which writeRow() numbers them when it reads the returned row
// back.
QByteArray Dataset::returningList() const
{
    QByteArray list;
    for (const Field &f : m_fields) {
        if (f.originColumn.isEmpty())
            continue;
        if (!list.isEmpty())
            list += ", ";
        list += quotedName(f.originColumn);
    }
    return list;
}

// Runs one INSERT, UPDATE or DELETE in its own transaction. With
// `expectRow`, the statement returns the written row, which replaces the
// current row's stored values; no row means the row was not found.
void Dataset::writeRow(const QByteArray &sql, const std::vector<QVariant> &values, const std::vector<int> &originals,
                       bool expectRow)
{
    sqlite3 *db = StoreInternal::handle(*m_connection);
    // IMMEDIATE takes the write lock at once, so a lock held by another program shows here and not
    // halfway through. It stands outside the try block because a failed BEGIN leaves no
    // transaction to roll back.
    StoreInternal::execute(*m_connection, "BEGIN IMMEDIATE");
    try {
        m_connection->history()->prepareWrite();
        Prepared s;
        int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s.st, nullptr);
        if (rc != SQLITE_OK)
            throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
        int index = 1;
        // The new values come first because SET stands before WHERE in the SQL. The originals are
        // taken from m_rows and not from the buffer, since they describe the row as it was read.
        for (const QVariant &v : values)
            bindVariant(s.st, index++, v);
        for (int field : originals)
            bindCell(s.st, index++, m_rows.cell(m_current, field));

        // Maps each field to its place in the returned row, or -1 when it has no table column: for
        // id, a computed total and amount this gives 0, -1, 1.
        std::vector<int> columnOf(m_fields.size(), -1);
        int returned = 0;
        for (std::size_t f = 0; f < m_fields.size(); ++f)
            if (!m_fields[f].originColumn.isEmpty())
                columnOf[f] = returned++;

        bool found = false;
        RowStore written(fieldCount());
        // Stepped until SQLite reports the end, since an error can still come after the first row;
        // only that first row is kept.
        while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
            if (!found) {
                written.insertBlank(0);
                written.assignFrom(0, s.st, columnOf);
            }
            found = true;
        }
        if (rc != SQLITE_DONE)
            throw m_connection->errorFor(rc, LedgerConnection::Access::Write);
        // The DELETE returns no rows, so the number of deleted rows tells whether the record was
        // still there.
        if (!expectRow)
            found = sqlite3_changes(db) == 1;
        if (!found)
            throw LedgerError(Kind::Conflict,
                              QStringLiteral("这条记录已在别处被修改或删除，您的更改没有保存。"
                                             "请取消这次修改，再重新显示列表。"));
        // Ends the statement before the COMMIT, so that it is not still open on the connection.
        // The pointer is cleared so that the destructor of Prepared does not finalize it a second
        // time.
        sqlite3_finalize(s.st);
        s.st = nullptr;
        StoreInternal::execute(*m_connection, "COMMIT");
        m_connection->announceChange({QString::fromUtf8(m_table)});
        if (expectRow) {
            // Keep what the table now holds, with its types as stored.
            std::vector<bool> fromTable(m_fields.size());
            // Columns that are computed by the query were not returned, so they are left out of
            // the copy and keep the value they were loaded with.
            for (std::size_t f = 0; f < m_fields.size(); ++f)
                fromTable[f] = !m_fields[f].originColumn.isEmpty();
            m_rows.copyRow(m_current, written, 0, fromTable);
        }
    } catch (...) {
        // SQLite rolls back by itself on some errors, and after a COMMIT nothing is open.
        // Autocommit is on again in both cases, and a ROLLBACK would only be an error.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Dataset::post()
{
    if (!isEditing())
        return;
    // The refusals and the text of all fields are checked before the transaction begins, so bad
    // input touches neither the database nor the buffer.
    for (const Typed &typed : m_typed)
        if (!typed.refusal.isEmpty())
            throw LedgerError(Kind::BadValue, typed.refusal);
    // What is saved is exactly what was typed, or nothing.
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
        const QVariant &v = m_buffer[f];
        if (v.typeId() == QMetaType::QString && hasUnpairedSurrogate(v.toString()))
            throw LedgerError(Kind::BadValue, QStringLiteral("“%1”中含有无法保存的字符（不成对的代理项），更改没有保存。")
                                                  .arg(m_fields[f].name));
    }
    if (m_state == State::Insert) {
        QByteArray columns;
        QByteArray marks;
        std::vector<QVariant> values;
        for (std::size_t f = 0; f < m_fields.size(); ++f) {
            const Field &field = m_fields[f];
            const QVariant &v = m_buffer[f];
            // The key is left out so that the database assigns it, and empty fields are left out
            // so that the column defaults apply. RETURNING brings both back into the list.
            if (field.originColumn.isEmpty() || int(f) == m_keyField || !v.isValid() || v.isNull())
                continue;
            columns += (columns.isEmpty() ? "" : ", ") + quotedName(field.originColumn);
            marks += marks.isEmpty() ? "?" : ", ?";
            values.push_back(v);
        }
        // An entry with no values at all still needs valid SQL, which is what DEFAULT VALUES is
        // for. With only amount filled in, the columns are ("amount") and the marks (?).
        const QByteArray sql = "INSERT INTO " + quotedName(m_table)
                               + (columns.isEmpty() ? QByteArray(" DEFAULT VALUES") : " (" + columns + ") VALUES (" + marks + ")")
                               + " RETURNING " + returningList();
        writeRow(sql, values, {}, true);
    } else {
        QByteArray assignments;
        std::vector<QVariant> values;
        std::vector<int> originals;
        for (std::size_t f = 0; f < m_fields.size(); ++f) {
            const Field &field = m_fields[f];
            if (field.originColumn.isEmpty())
                continue;
            // Added before the comparison, because WHERE names every table column while SET names
            // only the changed ones. With id, amount and note, and amount changed, one value and
            // three originals are bound.
            originals.push_back(int(f));
            if (sameValue(m_rows.cell(m_current, int(f)), m_buffer[f]))
                continue;
            assignments += (assignments.isEmpty() ? "" : ", ") + quotedName(field.originColumn) + " = ?";
            values.push_back(m_buffer[f]);
        }
        // When nothing differs from the stored row there is no write, and the edit simply ends.
        if (!assignments.isEmpty()) {
            const QByteArray sql = "UPDATE " + quotedName(m_table) + " SET " + assignments + " WHERE " + matchClause()
                                   + " RETURNING " + returningList();
            writeRow(sql, values, originals, true);
        }
    }
    // Reached only after a successful write. When writeRow() throws, the buffer and the state stay
    // as they are, so the user can correct the entry or cancel it.
    m_buffer.clear();
    m_typed.clear();
    m_state = State::Browse;
    emit rowChanged(m_current);
    emit stateChanged(m_state);
}

void Dataset::cancel()
{
    if (m_state == State::Insert) {
        const int row = m_current;
        m_rows.remove(row);
        m_buffer.clear();
        m_typed.clear();
        m_state = State::Browse;
        // The row the insert was made from; an insert before it had moved
        // it down by one, which the removal undid.
        m_current = std::min(m_formerRow, recordCount() - 1);
        if (m_current < 0 && recordCount() > 0)
            m_current = 0;
        emit rowRemoved(row);
        emit currentChanged(m_current);
        emit stateChanged(m_state);
    } else if (m_state == State::Edit) {
        m_buffer.clear();
        m_typed.clear();
        m_state = State::Browse;
        emit rowChanged(m_current);
        emit stateChanged(m_state);
    }
}

void Dataset::remove()
{
    requireActive();
    // A new entry has never been written to the table, so giving it up is enough.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_current < 0)
        throw LedgerError(Kind::State, QStringLiteral("列表中没有可以删除的记录。"));
    if (!canModify())
        throw LedgerError(Kind::State, QStringLiteral("这个列表不能删除记录。"));
    std::vector<int> originals;
    for (std::size_t f = 0; f < m_fields.size(); ++f)
        if (!m_fields[f].originColumn.isEmpty())
            originals.push_back(int(f));
    // The match uses the stored values, so pending edits in the buffer do not stand in the way;
    // they are discarded only once the row is really gone.
    writeRow("DELETE FROM " + quotedName(m_table) + " WHERE " + matchClause(), {}, originals, false);
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_typed.clear();
        m_state = State::Browse;
        emit stateChanged(m_state);
    }
    const int row = m_current;
    m_rows.remove(row);
    // The row after the deleted one takes its place and becomes current. Deleting row 4 of five
    // gives min(4, 3) = 3, the new last row, and deleting the only row gives -1.
    m_current = std::min(row, recordCount() - 1);
    emit rowRemoved(row);
    emit currentChanged(m_current);
}
