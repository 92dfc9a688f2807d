/*
 * Reads the result of a statement into memory and lets a user browse and change it row by row,
 * writing each change back to the table it came from. A read ends in take(), which works out
 * whether the columns come from one table and which of them is its key; this decides whether rows
 * can be written. Stored values stay in m_rows while the row being typed lives in m_buffer and
 * m_typed, so a failed post() loses nothing and cancel() has little to undo. Writes go through
 * writeRow(), which runs the transaction, announces the change on the connection and then brings
 * the row and the kept sums up to date. Those sums, and the whole table's rows kept behind a
 * month, are used while the connection's change count agrees with the one noted at the last read
 * or write.
 */
#include "dataset.h"

#include "store/messages/message.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/parameter.h"

#include <QThread>

#include <exception>
#include <memory>
#include <optional>

#include <algorithm>

#include <utility>

namespace {

using Kind = LedgerError::Kind;

// Whether a pending value is the stored one, storage class included.
bool sameValue(const CellView &c, const QVariant &v)
{
    // An invalid QVariant and a null one both stand for NULL here, so a field that was never set
    // equals a stored NULL, while NULL and an empty text differ.
    const bool vNull = !v.isValid() || v.isNull();
    if (c.isNull() || vNull)
        return c.isNull() && vNull;
    const QVariant stored = c.toVariant();
    // The type is compared as well because QVariant's == converts between numbers: an integer 5
    // and a double 5.0 would pass as equal, and a change from one to the other would not be
    // written.
    return stored.typeId() == v.typeId() && stored == v;
}

// Half of a UTF-16 surrogate pair has no UTF-8 form: stored, it would come
// back as another character.
bool hasUnpairedSurrogate(const QString &s)
{
    // A high surrogate followed by a low one is stepped over as a pair. Any other surrogate is
    // unpaired: D83D DE00 passes, while D83D at the end of the text, or DE00 on its own, returns
    // true.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

// The sums of a whole table's rows as read, the fields by name as
// fieldIndex() finds them; nothing when a field is missing.
std::optional<MonthSums> sumsOfRows(const std::vector<LedgerBackend::Field> &fields, const RowStore &rows,
                                    const QString &amountField, const QString &dateField)
{
    int amount = -1, date = -1;
    // Walking from the last column to the first leaves the leftmost match standing, the one
    // fieldIndex() returns. With the name at columns 1 and 3, the result is 1.
    for (int c = int(fields.size()) - 1; c >= 0; --c) {
        if (fields[std::size_t(c)].name.compare(amountField, Qt::CaseInsensitive) == 0)
            amount = c;
        if (fields[std::size_t(c)].name.compare(dateField, Qt::CaseInsensitive) == 0)
            date = c;
    }
    if (amount < 0 || date < 0)
        return std::nullopt;
    MonthSums sums;
    for (int r = 0, n = rows.rowCount(); r < n; ++r)
        sums.add(rows.cell(r, amount), rows.cell(r, date));
    return sums;
}

} // namespace

// The connection is kept as a plain pointer and used by reads and writes alike, so it has to
// outlive the dataset.
Dataset::Dataset(LedgerConnection *connection, QObject *parent) : QObject(parent), m_connection(connection) {}

// The rows go first, since they would otherwise stand beside a statement that did not produce
// them. The bindings go too, so a parameter of the last statement cannot reach the next one.
void Dataset::clearSql()
{
    close();
    m_sql.clear();
    m_parameters.clear();
}

// Bindings made so far stay. open() joins the lines with a line break, so a word cannot run into
// the next line's first word.
void Dataset::addSql(const QString &line)
{
    close();
    m_sql << line;
}

void Dataset::setFieldKind(const QString &name, FieldKind kind) { m_kinds.insert(name.toLower(), kind); }

// A field out of range, or one whose name was given no kind, is read as text.
FieldKind Dataset::fieldKind(int field) const
{
    if (field < 0 || field >= fieldCount())
        return FieldKind::Text;
    return m_kinds.value(m_fields[std::size_t(field)].name.toLower(), FieldKind::Text);
}

// Names are stored in lower case, so binding "B" after "b" replaces the first text. An open
// dataset keeps its rows; the new text counts at the next open(). Any binding also makes
// listsWholeTable() false.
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

// Signals a real change of state. take(), close() and the row operations set m_state themselves,
// because they have to emit their other signals in a certain order around stateChanged.
void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// Does nothing on an open dataset, so reading again takes a close() first. The result is read into
// locals and handed over once complete; a read that throws leaves the dataset closed, with its
// statement and bindings intact for another try.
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
    take(result, std::move(rows));
}

// Replaces everything the dataset knows about its rows, and emits its signals after the last
// member is set, so that a slot may already read cells, the key field or the sums.
void Dataset::take(const std::vector<LedgerBackend::Field> &result, RowStore &&rows)
{
    LedgerBackend &backend = StoreInternal::backend(*m_connection);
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
    // An empty m_table makes canModify() false. Columns from two tables end here, as does a result
    // made up of computed columns; one table's columns beside a computed one stay writable.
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
    m_rows.releaseSpare();
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_buffer.clear();
    m_typed.clear();
    // The design outlives the read, but what was derived from the old rows does not. The old sums
    // may stay in place, because built = false keeps them from being used until they are cleared
    // and made again.
    m_kept.amountField = m_kept.dateField = -1;
    m_kept.built = false;
    m_kept.wholeRows.reset();
    m_kept.monthRows.clear();
    m_kept.missedElsewhere = false;
    // With another statement the two fields stay at -1, which makes sumsInStep() false and so
    // turns off both the sums and the listing of months from memory.
    if (listsWholeTable() && !m_table.isEmpty()) {
        m_kept.amountField = fieldIndex(m_kept.design->amountField);
        m_kept.dateField = fieldIndex(m_kept.design->dateField);
        markSumsInStep();
    }
    m_state = State::Browse;
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
}

// The short way through the rows in memory is tried first. It returns false before it has changed
// the rows or the statement, so the ordinary run can follow it at any point.
void Dataset::run(Statement statement, const QList<QPair<QString, QString>> &parameters)
{
    if (listMonthFromRows(statement, parameters))
        return;
    close();
    clearSql();
    addSql(Statements::text(statement));
    for (const auto &[name, text] : parameters)
        setParameter(name, text);
    open();
}

void Dataset::runTogether(const std::vector<std::pair<Dataset *, Statement>> &runs)
{
    // All the lists are closed before the first read, so a failure later on leaves no list showing
    // rows of its former statement.
    for (const auto &[dataset, statement] : runs) {
        dataset->close();
        dataset->clearSql();
        dataset->addSql(Statements::text(statement));
    }
    if (runs.empty())
        return;
    LedgerConnection *connection = runs.front().first->m_connection;
    if (!connection->isOpen()) {
        runs.front().first->open(); // throws why
        return;
    }
    LedgerBackend &backend = StoreInternal::backend(*connection);

    // One place per run. The vector gets its full size at once, so the pointers the threads hold
    // into it stay valid, and each place is written by one thread at a time.
    struct Read {
        std::unique_ptr<LedgerBackend::Reader> reader;
        std::vector<LedgerBackend::Field> fields;
        RowStore rows;
        bool done = false;
        std::optional<MonthSums> sums; // made beside the reading, for a list that keeps them
    };
    std::vector<Read> reads(runs.size());
    std::vector<std::unique_ptr<QThread>> threads;
    // On one core (the process may be bound to one) two reads in turn are
    // quicker than two that take the core from each other.
    const bool sideBySide = QThread::idealThreadCount() > 1;
    for (std::size_t i = 1; sideBySide && i < runs.size(); ++i) {
        Dataset *dataset = runs[i].first;
        // A dataset on another connection, or one for which the back end gives no reader, keeps
        // done = false and is read by open() in the last loop.
        if (dataset->m_connection != connection || !(reads[i].reader = backend.reader()))
            continue;
        // The statement and the design are copied here, on the calling thread, so that the worker
        // touches its own Read and not the dataset. No bindings need to go along, since clearSql()
        // has just emptied them.
        const QString sql = dataset->m_sql.join(QLatin1Char('\n'));
        Read *read = &reads[i];
        const std::optional<TableAndMonth> sums =
            dataset->listsWholeTable() ? dataset->m_kept.design : std::optional<TableAndMonth>();
        threads.emplace_back(QThread::create([read, sql, sums] {
            // An exception that left the thread's function would end the process. It is dropped
            // here, and done = false has the read repeated where its error can reach the caller.
            try {
                read->reader->read(sql, {}, read->fields, read->rows);
                read->done = true;
            } catch (...) {
                // Read again on the connection, which says why.
                return;
            }
            if (sums)
                read->sums = sumsOfRows(read->fields, read->rows, sums->amountField, sums->dateField);
        }));
        threads.back()->start();
    }
    std::exception_ptr failure;
    try {
        Dataset *first = runs.front().first;
        connection->resetScan();
        backend.read(first->m_sql.join(QLatin1Char('\n')), first->m_parameters, reads[0].fields, reads[0].rows);
        reads[0].done = true;
        // The first list's sums on another core while the others are read.
        if (!threads.empty() && first->listsWholeTable()) {
            // Fields and rows of the first read are complete by now and are left alone until the
            // threads have been waited for, so this thread can read them without a lock.
            Read *read = &reads[0];
            const TableAndMonth design = *first->m_kept.design;
            threads.emplace_back(QThread::create([read, design] {
                read->sums = sumsOfRows(read->fields, read->rows, design.amountField, design.dateField);
            }));
            threads.back()->start();
        }
    } catch (...) {
        // The failure is held back until the threads have finished: they write into reads, and
        // destroying a QThread that still runs aborts the program.
        failure = std::current_exception();
    }
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        reads[i].reader.reset();
        Dataset *dataset = runs[i].first;
        if (!reads[i].done) {
            // Reads on the connection and throws when that fails too. The datasets before this one
            // are open by then and stay so; those after it stay closed.
            dataset->open();
            continue;
        }
        dataset->take(reads[i].fields, std::move(reads[i].rows));
        // take() has just reset the sums and looked up the fields, so the sums made in the thread
        // can go in only after it. They save monthSums() a pass over the rows.
        if (reads[i].sums && dataset->m_kept.amountField >= 0) {
            dataset->m_kept.sums = std::move(*reads[i].sums);
            dataset->m_kept.built = true;
        }
    }
}

// The statement and its bindings stay, so open() can run the same again. On a closed dataset
// nothing is emitted, which makes repeated calls, such as run() followed by clearSql(), harmless.
void Dataset::close()
{
    if (!isActive())
        return;
    // With both fields at -1 sumsInStep() is false, so nothing kept can be used until rows are
    // taken in again. The design stays for the next open().
    m_kept.amountField = m_kept.dateField = -1;
    m_kept.built = false;
    m_kept.sums.clear();
    m_kept.wholeRows.reset();
    m_kept.monthRows.clear();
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

// A row out of range, or the current one, is ignored without an error; a closed dataset throws.
void Dataset::setCurrentRow(int row)
{
    requireActive();
    if (row < 0 || row >= recordCount() || row == m_current)
        return;
    if (isEditing()) {
        const int pending = m_current;
        // This has to be asked before settle(), which ends the insert. It is the same test
        // settle() uses to choose between cancel() and post().
        const bool dropped = m_state == State::Insert && !hasChanges();
        settle();
        // Dropping the blank row moves those below it up by one. With the blank at row 2 and a
        // click on row 5, the entry meant is at row 4 afterwards.
        if (dropped && row > pending)
            --row;
    }
    // cancel() may already have gone back to the wanted entry. After an insert before row 2, a
    // click on row 3 means that same entry: it becomes row 2 again, is current, and needs no
    // second signal.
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
    // Forgets the text typed into this field before, with its refusal and its mark as an offer, so
    // an earlier refusal does not stop the post of a value set by the program.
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
    // The whole record is replaced, which also takes away the mark of an offer: from now on the
    // field's value counts in hasChanges().
    m_typed[std::size_t(field)] = Typed{text, input.refusal, true};
    emit rowChanged(m_current);
}

void Dataset::offerFieldText(int field, const QString &text)
{
    if (m_state != State::Insert)
        return;
    setFieldText(field, text);
    // Set after setFieldText(), which has just cleared it. A refused suggestion still counts as a
    // change, since hasChanges() looks at the refusal first.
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
        // Only refused text is shown as it was typed. Accepted text is shown from its value, so
        // that the user sees what post() will write.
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
        // A new row is compared with nothing, a changed one with its stored cells. Typing the old
        // value back into a field therefore leaves no change, and settle() then cancels instead of
        // writing.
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

// Takes a code, not a row number: -1 puts the blank row before the current one, -2 at the end.
void Dataset::insertAt(int where)
{
    requireActive();
    if (!canModify())
        throw LedgerError(Kind::State, Message{MessageId::ListCannotAdd});
    // Settled before the row is worked out, because dropping or posting a pending entry can change
    // the current row and the number of rows. If that post throws, no blank row has been added
    // yet.
    settle();
    // With five rows and row 2 current, an insert goes to 2 and an append to 5. An insert without
    // a current row goes to 0.
    const int row = where == -2 || m_current < 0 ? (where == -2 ? recordCount() : 0) : m_current;
    m_rows.insertBlank(row);
    m_buffer.assign(m_fields.size(), QVariant());
    m_typed.assign(m_fields.size(), Typed());
    // This is the number from before the blank row came in. An insert at row 2 pushes that entry
    // down to 3, and removing the blank brings it back to 2, so cancel() can use the number
    // unchanged.
    m_formerRow = m_current;
    m_current = row;
    m_state = State::Insert;
    emit rowInserted(row);
    emit currentChanged(row);
    emit stateChanged(m_state);
}

// A row already being changed or inserted goes on as it is, with what was typed. The buffer starts
// as a copy of the stored cells, which stay in m_rows for comparison and for the match in
// writeRow().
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
qint64 Dataset::writtenKey(const RowStore &written) const
{
    // The returned columns are the fields read from the table, in order.
    int returned = 0;
    // Computed columns are not among the returned ones, so the key's place there can be lower than
    // its field number. With a computed field, a date and the key as fields 0, 1 and 2, the key is
    // returned at 1.
    for (int f = 0; f < m_keyField; ++f)
        if (!m_fields[std::size_t(f)].originColumn.isEmpty())
            ++returned;
    if (m_keyField < 0 || written.rowCount() == 0 || written.cell(0, returned).type != CellView::Integer)
        throw LedgerError(Kind::State, QStringLiteral("新记录写入后读不回它的编号，没有保存。"));
    return written.cell(0, returned).integer();
}

// The caller gives the kind of write and, except for a deletion, the columns and values; the
// table, the match and the columns to read back are added here. Until the commit nothing in the
// rows or the pending entry changes, so an exception leaves the dataset as it was.
void Dataset::writeRow(LedgerBackend::RowWrite &write)
{
    for (const Field &f : m_fields) {
        if (f.originColumn.isEmpty())
            continue;
        if (write.kind != LedgerBackend::RowWrite::Kind::Delete)
            write.returning.push_back(f.originColumn);
        if (write.kind != LedgerBackend::RowWrite::Kind::Insert) {
            write.matchColumns.push_back(f.originColumn);
            // The match uses the stored cells, not the pending ones: the row must still hold what
            // was read. Had the date been 3 when read and 4 in the table now, the write finds no
            // row and ends as a conflict.
            write.matchValues.push_back(m_rows.cell(m_current, int(&f - m_fields.data())));
        }
    }
    write.table = m_table;
    write.keyed = m_keyField >= 0;

    LedgerBackend &backend = StoreInternal::backend(*m_connection);
    RowStore written;
    // Both are taken out before the write, so a write that fails uses them up as well and they
    // cannot attach themselves to a later entry.
    const QString label = std::exchange(m_nextLabel, QString());
    const std::function<void(qint64)> also = std::exchange(m_alsoInInsert, {});
    // Asked before the change is announced below, because the announcement moves the count this
    // test compares. Asked afterwards, the dataset's own write would look like someone else's.
    const bool sumsFollow = sumsInStep();
    // Stands outside the try block: when begin() itself fails there is no transaction to roll
    // back.
    backend.begin();
    try {
        // The conflict is thrown inside the try block so that it passes through the rollback like
        // any other failure.
        if (!backend.write(write, written))
            throw LedgerError(Kind::Conflict, Message{MessageId::RecordChangedElsewhere});
        if (also && write.kind == LedgerBackend::RowWrite::Kind::Insert)
            also(writtenKey(written));
        // Inside the transaction, after the write: both histories name the
        // step under way then.
        if (!label.isEmpty())
            m_connection->history()->labelStep(label);
        backend.commit();
    } catch (...) {
        backend.rollback();
        throw;
    }
    const bool deleted = write.kind == LedgerBackend::RowWrite::Kind::Delete;
    // The key of the row written: the current row's, or for a new row the
    // one the table gave it, read back with the row.
    std::optional<qint64> key;
    if (m_keyField >= 0 && !m_fields[std::size_t(m_keyField)].originColumn.isEmpty()) {
        CellView keyCell;
        if (deleted || write.kind == LedgerBackend::RowWrite::Kind::Update) {
            keyCell = m_rows.cell(m_current, m_keyField);
        } else if (written.rowCount() > 0) {
            int returned = 0;
            for (int f = 0; f < m_keyField; ++f)
                returned += m_fields[std::size_t(f)].originColumn.isEmpty() ? 0 : 1;
            keyCell = written.cell(0, returned);
        }
        if (keyCell.type == CellView::Integer)
            key = keyCell.integer();
    }
    // Without an integer key the row cannot be named, so the table as a whole is announced as
    // changed.
    if (key)
        m_connection->announceRowChange(QString::fromUtf8(m_table), {*key});
    else
        m_connection->announceChange({QString::fromUtf8(m_table)});
    // The sums take this change in below (a deletion: remove()); a row
    // written but not read back leaves them unsure.
    if (sumsFollow && (deleted || written.rowCount() > 0))
        markSumsInStep();
    dropWholeRows();
    if (deleted || written.rowCount() == 0)
        return;
    // Keep what the table now holds, with its types as stored.
    std::vector<CellView> cells(m_fields.size());
    std::vector<bool> fromTable(m_fields.size());
    // The two counters part at a computed column: f moves on, returned does not. fromTable marks
    // those columns so that copyRow() can tell the cells read back from the ones the write did not
    // return.
    for (std::size_t f = 0, returned = 0; f < m_fields.size(); ++f) {
        fromTable[f] = !m_fields[f].originColumn.isEmpty();
        if (fromTable[f])
            cells[f] = written.cell(0, int(returned++));
    }
    RowStore row(fieldCount());
    row.appendRow(cells);
    // The old values must leave the sums before copyRow() overwrites them. For an amount changed
    // from 100 to 120, 100 is taken out and 120 added, each under the date stored beside it.
    countRow(m_current, -1);
    m_rows.copyRow(m_current, row, 0, fromTable);
    countRow(m_current, 1);
}

void Dataset::post()
{
    if (!isEditing())
        return;
    // Refusals and characters that cannot be stored are checked before a transaction begins, so
    // these errors leave the entry pending with the table untouched.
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
            // Empty fields are left out, so the table's own defaults apply to them. The key is
            // left out even when the buffer holds one: the table assigns it, and writeRow() reads
            // it back.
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
            // Naming just the changed columns keeps the update small. The match on the row as read
            // still covers the unchanged ones.
            if (field.originColumn.isEmpty() || sameValue(m_rows.cell(m_current, int(f)), m_buffer[f]))
                continue;
            write.columns.push_back(field.originColumn);
            write.values.push_back(m_buffer[f]);
        }
        // A change that altered nothing starts no transaction and announces nothing, but the
        // dataset still returns to Browse and emits posted below.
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
        // The stored cells were not touched by the typing, so dropping the buffer is enough to
        // show the old values again.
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
    // The table comes first: if this throws, the row stays in the list and a pending change to it
    // stays pending. The match uses the stored cells, so what was typed does not affect the
    // deletion.
    writeRow(write);
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_typed.clear();
        m_state = State::Browse;
        emit stateChanged(m_state);
    }
    const int row = m_current;
    // Has to come before the removal, since it reads the amount and date from the row. writeRow()
    // returns early for a deletion and leaves this to be done here.
    countRow(row, -1);
    m_rows.remove(row);
    // The entry that followed moves into the same row and becomes current. With five rows,
    // deleting row 2 leaves 2 current and deleting row 4 leaves 3; deleting the only row gives -1.
    m_current = std::min(row, recordCount() - 1);
    emit rowRemoved(row);
    emit currentChanged(m_current);
}

void Dataset::keepTableAndMonth(const TableAndMonth &design)
{
    // The connection is made with the first design and not again, so a later call replaces the
    // design without a second slot. The fields are looked up in take(), so a design given to an
    // open dataset starts to work at its next open().
    if (!m_kept.design) {
        // Whoever reads the list anew after another program's change may
        // wait (while an entry is being typed): until then the rows held
        // are not the table's.
        connect(m_connection, &LedgerConnection::changedElsewhere, this, [this](const QStringList &tables) {
            // Without a table name it cannot be told whether the change concerns these rows, so it
            // is taken to.
            if (m_table.isEmpty() || tables.contains(QString::fromUtf8(m_table)))
                m_kept.missedElsewhere = true;
        });
    }
    m_kept.design = design;
}

bool Dataset::listsWholeTable() const
{
    // The text must match as a single line: one line added or one parameter bound makes the result
    // something other than the whole table. Once a month is listed this is false as well, as m_sql
    // then holds the month's statement.
    return m_kept.design && m_parameters.isEmpty() && m_sql == QStringList{Statements::text(m_kept.design->wholeTable)};
}

void Dataset::dropWholeRows()
{
    // monthRows holds row numbers of wholeRows, so the two have to go together.
    m_kept.wholeRows.reset();
    m_kept.monthRows.clear();
}

// Lists a month without reading the table. The checks come first and return false with the rows
// still in place; after them the rows are moved out, filtered by month, and the dataset is closed
// and filled again by hand.
bool Dataset::listMonthFromRows(Statement statement, const QList<QPair<QString, QString>> &parameters)
{
    if (!m_kept.design || statement != m_kept.design->month || !isActive() || isEditing() || m_keyField < 0)
        return false;
    const bool whole = listsWholeTable();
    // The whole table's rows are either the ones listed now or those kept from the last month. In
    // both cases they must include the latest changes, whether made here, by another list or by
    // another program.
    if (!(whole || m_kept.wholeRows) || !sumsInStep() || m_connection->hasChangesElsewhere())
        return false;
    // The parameters as the statement binds them; anything it would refuse
    // (a text that is no whole number, one missing) is left to it.
    const QString *yearText = nullptr;
    const QString *monthText = nullptr;
    for (const auto &[name, text] : parameters) {
        if (name.compare(m_kept.design->yearParameter, Qt::CaseInsensitive) == 0)
            yearText = &text;
        else if (name.compare(m_kept.design->monthParameter, Qt::CaseInsensitive) == 0)
            monthText = &text;
    }
    if (!yearText || !monthText)
        return false;
    std::int64_t year = 0, month = 0;
    try {
        // A text that is no number throws. Returning false sends run() to the statement itself,
        // which then reports the error in the usual way.
        year = parameterValue(m_kept.design->yearParameter, *yearText);
        month = parameterValue(m_kept.design->monthParameter, *monthText);
    } catch (const LedgerError &) {
        return false;
    }

    // The sums are made while every row of the table is at hand.
    if (!monthSums())
        return false;
    // From here m_rows or wholeRows has been moved from, so there is no way back to the ordinary
    // run; a new check belongs above this line.
    RowStore table = whole ? std::move(m_rows) : std::move(*m_kept.wholeRows);
    m_kept.wholeRows.reset();

    // The rows year() and month() place in that month, in the order of
    // their key as the statement lists them (an entry inserted in the
    // middle of the list stands there only in the list).
    if (!m_kept.monthRows.built())
        m_kept.monthRows.build(table, m_kept.dateField);
    std::vector<std::pair<std::int64_t, int>> found;
    // The numbers are rows of this very table. They stay right for the next month because the
    // table goes back into wholeRows in the same order.
    for (const std::uint32_t r : m_kept.monthRows.rowsOf(year, month)) {
        const CellView key = table.cell(int(r), m_keyField);
        found.emplace_back(key.type == CellView::Integer ? key.integer() : 0, int(r));
    }
    // Rows found with the keys 7, 12 and 9 are listed as 7, 9 and 12. The stable sort keeps rows
    // with equal keys in the order they had in the table.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    RowStore listed(fieldCount());
    std::vector<CellView> cells(static_cast<std::size_t>(fieldCount()));
    for (const auto &[key, r] : found) {
        for (int c = 0; c < fieldCount(); ++c)
            cells[std::size_t(c)] = table.cell(r, c);
        listed.appendRow(cells);
    }

    // As close() and open() would leave the dataset, with the same signals,
    // the fields, the sums and the whole table's rows kept.
    SumsKeeping kept = std::move(m_kept);
    std::vector<Field> fields = m_fields;
    const QByteArray tableName = m_table;
    const int keyField = m_keyField;
    // Emits the signals of closing, and the three at the end are those of opening, so listeners go
    // through the same sequence as in an ordinary run.
    close();
    m_sql = QStringList{Statements::text(statement)};
    m_parameters.clear();
    for (const auto &[name, text] : parameters)
        setParameter(name, text);
    m_connection->resetScan();
    m_fields = std::move(fields);
    m_table = tableName;
    m_keyField = keyField;
    m_kept = std::move(kept);
    m_kept.wholeRows = std::move(table);
    m_rows = std::move(listed);
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_state = State::Browse;
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
    return true;
}

bool Dataset::sumsInStep() const
{
    // If the count was 4 when the rows were read and another list's post makes it 5, the sums are
    // no longer used. This dataset's own writes note the new count in writeRow() and so stay in
    // step.
    return m_kept.amountField >= 0 && m_kept.dateField >= 0 && !m_kept.missedElsewhere
           && m_connection->changeCount(QString::fromUtf8(m_table)) == m_kept.seenChanges;
}

void Dataset::markSumsInStep() { m_kept.seenChanges = m_connection->changeCount(QString::fromUtf8(m_table)); }

void Dataset::countRow(int row, int sign)
{
    // Before the sums are made there is nothing to adjust: monthSums() will count the rows as they
    // are by then. The cells read are the stored ones, so half-typed values stay out.
    if (!m_kept.built || row < 0 || row >= recordCount())
        return;
    const CellView amount = m_rows.cell(row, m_kept.amountField);
    const CellView date = m_rows.cell(row, m_kept.dateField);
    if (sign > 0)
        m_kept.sums.add(amount, date);
    else
        m_kept.sums.remove(amount, date);
}

const MonthSums *Dataset::monthSums()
{
    // The count covers changes announced on this connection; hasChangesElsewhere() covers another
    // program's commits that have not been announced here yet.
    if (!isActive() || !sumsInStep() || m_connection->hasChangesElsewhere())
        return nullptr;
    if (!m_kept.built) {
        // Made from every row of the table, before a month is listed.
        if (!listsWholeTable())
            return nullptr;
        m_kept.sums.clear();
        // Set before the loop because countRow() does nothing while it is false, and the sums
        // would come out empty.
        m_kept.built = true;
        for (int r = 0, n = recordCount(); r < n; ++r)
            countRow(r, 1);
    }
    return &m_kept.sums;
}
