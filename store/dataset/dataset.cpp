#include "dataset.h"

#include "store/messages/message.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/storeinternal.h"

namespace {

using Kind = LedgerError::Kind;

// Whether a pending value is the stored one, storage class included.
bool sameValue(const CellView &c, const QVariant &v)
{
    const bool vNull = !v.isValid() || v.isNull();
    if (c.isNull() || vNull)
        return c.isNull() && vNull;
    const QVariant stored = c.toVariant();
    return stored.typeId() == v.typeId() && stored == v;
}

// Half of a UTF-16 surrogate pair has no UTF-8 form: stored, it would come
// back as another character.
bool hasUnpairedSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

} // namespace

Dataset::Dataset(LedgerConnection *connection, QObject *parent) : QObject(parent), m_connection(connection) {}

void Dataset::clearSql()
{
    close();
    m_sql.clear();
    m_parameters.clear();
}

void Dataset::addSql(const QString &line)
{
    close();
    m_sql << line;
}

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
        throw LedgerError(Kind::State, Message{MessageId::ListNotOpen});
}

void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void Dataset::open()
{
    if (isActive())
        return;
    if (!m_connection->isOpen())
        throw LedgerError(Kind::State, Message{MessageId::ConnectionNotOpen});
    LedgerBackend &backend = StoreInternal::backend(*m_connection);
    std::vector<LedgerBackend::Field> result;
    RowStore rows;
    m_connection->resetScan();
    backend.read(m_sql.join(QLatin1Char('\n')), m_parameters, result, rows);

    // The list can be written to when its columns that come from a table
    // all come from the same one.
    const int columns = int(result.size());
    std::vector<Field> fields(result.size());
    QByteArray table;
    bool oneTable = columns > 0;
    for (std::size_t c = 0; c < result.size(); ++c) {
        fields[c].name = result[c].name;
        if (result[c].table.isEmpty())
            continue;
        fields[c].originColumn = result[c].column;
        if (table.isEmpty())
            table = result[c].table;
        else if (table != result[c].table)
            oneTable = false;
    }
    if (!oneTable)
        table.clear();

    // The table's integer key, when it has one, identifies a row for changes.
    int keyField = -1;
    if (!table.isEmpty()) {
        const QByteArray keyColumn = backend.keyColumn(table);
        if (!keyColumn.isEmpty())
            for (int c = 0; c < columns; ++c)
                if (fields[std::size_t(c)].originColumn.compare(keyColumn, Qt::CaseInsensitive) == 0)
                    keyField = c;
    }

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
        const bool dropped = m_state == State::Insert && !hasChanges();
        settle();
        if (dropped && row > pending)
            --row;
    }
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
}

QVariant Dataset::value(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= fieldCount())
        return QVariant();
    if (row == m_current && isEditing())
        return m_buffer[std::size_t(field)];
    return m_rows.cell(row, field).toVariant();
}

CellView Dataset::pendingView(int field, StoredValue::Holder &holder) const
{
    if (field < 0 || field >= fieldCount())
        return CellView();
    return StoredValue::view(m_buffer[std::size_t(field)], holder);
}

void Dataset::setFieldValue(int field, const QVariant &value)
{
    if (!isEditing())
        throw LedgerError(Kind::State, Message{MessageId::RecordNotBeingEdited});
    if (field < 0 || field >= fieldCount())
        throw LedgerError(Kind::State, Message{MessageId::ListHasNoSuchColumn});
    m_buffer[std::size_t(field)] = value;
    m_typed[std::size_t(field)] = Typed();
    emit rowChanged(m_current);
}

void Dataset::setFieldText(int field, const QString &text)
{
    if (!isEditing())
        throw LedgerError(Kind::State, Message{MessageId::RecordNotBeingEdited});
    if (field < 0 || field >= fieldCount())
        throw LedgerError(Kind::State, Message{MessageId::ListHasNoSuchColumn});
    const FieldInput input = FieldKinds::read(fieldKind(field), text);
    // A refused text stands for the stored value (nothing, for a new
    // entry), whatever was accepted keystrokes before: the sums do not
    // count half of what the user typed, and the refusal stops a post.
    if (input.accepted())
        m_buffer[std::size_t(field)] = input.value;
    else
        m_buffer[std::size_t(field)] = m_state == State::Edit ? m_rows.cell(m_current, field).toVariant() : QVariant();
    m_typed[std::size_t(field)] = Typed{text, input.refusal, true};
    emit rowChanged(m_current);
}

void Dataset::offerFieldText(int field, const QString &text)
{
    if (m_state != State::Insert)
        return;
    setFieldText(field, text);
    m_typed[std::size_t(field)].offered = true;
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
        if (!m_typed[f].refusal.isEmpty())
            return true;
        if (m_typed[f].offered)
            continue;
        const QVariant &v = m_buffer[f];
        if (m_state == State::Insert ? (v.isValid() && !v.isNull()) : !sameValue(m_rows.cell(m_current, int(f)), v))
            return true;
    }
    return false;
}

void Dataset::settle()
{
    if (!isEditing())
        return;
    if (hasChanges())
        post();
    else
        cancel();
}

void Dataset::insert() { insertAt(-1); }
void Dataset::append() { insertAt(-2); }

void Dataset::insertAt(int where)
{
    requireActive();
    if (!canModify())
        throw LedgerError(Kind::State, Message{MessageId::ListCannotAdd});
    settle();
    const int row = where == -2 || m_current < 0 ? (where == -2 ? recordCount() : 0) : m_current;
    m_rows.insertBlank(row);
    m_buffer.assign(m_fields.size(), QVariant());
    m_typed.assign(m_fields.size(), Typed());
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
        throw LedgerError(Kind::State, Message{MessageId::ListCannotChange});
    if (m_current < 0)
        throw LedgerError(Kind::State, Message{MessageId::ListNoRecordToChange});
    m_buffer.resize(m_fields.size());
    for (int f = 0; f < fieldCount(); ++f)
        m_buffer[std::size_t(f)] = m_rows.cell(m_current, f).toVariant();
    m_typed.assign(m_fields.size(), Typed());
    setState(State::Edit);
}

// Writes one row in its own transaction. Insert and Update read the
// written row back, which replaces the current row's stored values; no row
// (or, for Delete, no row deleted) means the row was not found.
void Dataset::writeRow(LedgerBackend::RowWrite &write)
{
    for (const Field &f : m_fields) {
        if (f.originColumn.isEmpty())
            continue;
        if (write.kind != LedgerBackend::RowWrite::Kind::Delete)
            write.returning.push_back(f.originColumn);
        if (write.kind != LedgerBackend::RowWrite::Kind::Insert) {
            write.matchColumns.push_back(f.originColumn);
            write.matchValues.push_back(m_rows.cell(m_current, int(&f - m_fields.data())));
        }
    }
    write.table = m_table;
    write.keyed = m_keyField >= 0;

    LedgerBackend &backend = StoreInternal::backend(*m_connection);
    RowStore written;
    backend.begin();
    try {
        if (!backend.write(write, written))
            throw LedgerError(Kind::Conflict, Message{MessageId::RecordChangedElsewhere});
        backend.commit();
    } catch (...) {
        backend.rollback();
        throw;
    }
    m_connection->announceChange({QString::fromUtf8(m_table)});
    if (write.kind == LedgerBackend::RowWrite::Kind::Delete || written.rowCount() == 0)
        return;
    // Keep what the table now holds, with its types as stored.
    std::vector<CellView> cells(m_fields.size());
    std::vector<bool> fromTable(m_fields.size());
    for (std::size_t f = 0, returned = 0; f < m_fields.size(); ++f) {
        fromTable[f] = !m_fields[f].originColumn.isEmpty();
        if (fromTable[f])
            cells[f] = written.cell(0, int(returned++));
    }
    RowStore row(fieldCount());
    row.appendRow(cells);
    m_rows.copyRow(m_current, row, 0, fromTable);
}

void Dataset::post()
{
    if (!isEditing())
        return;
    for (const Typed &typed : m_typed)
        if (!typed.refusal.isEmpty())
            throw LedgerError(Kind::BadValue, typed.refusal);
    // What is saved is exactly what was typed, or nothing.
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
        const QVariant &v = m_buffer[f];
        if (v.typeId() == QMetaType::QString && hasUnpairedSurrogate(v.toString()))
            throw LedgerError(Kind::BadValue, Message{MessageId::FieldHasUnsavableCharacters, {m_fields[f].name}});
    }
    LedgerBackend::RowWrite write;
    if (m_state == State::Insert) {
        write.kind = LedgerBackend::RowWrite::Kind::Insert;
        for (std::size_t f = 0; f < m_fields.size(); ++f) {
            const Field &field = m_fields[f];
            const QVariant &v = m_buffer[f];
            if (field.originColumn.isEmpty() || int(f) == m_keyField || !v.isValid() || v.isNull())
                continue;
            write.columns.push_back(field.originColumn);
            write.values.push_back(v);
        }
        writeRow(write);
    } else {
        write.kind = LedgerBackend::RowWrite::Kind::Update;
        for (std::size_t f = 0; f < m_fields.size(); ++f) {
            const Field &field = m_fields[f];
            if (field.originColumn.isEmpty() || sameValue(m_rows.cell(m_current, int(f)), m_buffer[f]))
                continue;
            write.columns.push_back(field.originColumn);
            write.values.push_back(m_buffer[f]);
        }
        if (!write.columns.empty())
            writeRow(write);
    }
    m_buffer.clear();
    m_typed.clear();
    m_state = State::Browse;
    emit rowChanged(m_current);
    emit stateChanged(m_state);
    emit posted(m_current);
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
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_current < 0)
        throw LedgerError(Kind::State, Message{MessageId::ListNoRecordToDelete});
    if (!canModify())
        throw LedgerError(Kind::State, Message{MessageId::ListCannotDelete});
    LedgerBackend::RowWrite write;
    write.kind = LedgerBackend::RowWrite::Kind::Delete;
    writeRow(write);
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_typed.clear();
        m_state = State::Browse;
        emit stateChanged(m_state);
    }
    const int row = m_current;
    m_rows.remove(row);
    m_current = std::min(row, recordCount() - 1);
    emit rowRemoved(row);
    emit currentChanged(m_current);
}
