/*
 * Carries a ledger's reads and writes to a PostgreSQL server over one PgConnection and hands
 * results back as the cells the rest of the store works with. Reads may be sent again after a lost
 * connection. Row writes need begin() first and are tied to the session it noted, so that none
 * runs on a new connection outside its transaction. Keys of new rows are drawn from the table's
 * sequence before the insert, and the key of an entry whose commit was cut off is kept, so that
 * saving it again cannot store it twice. Table names, keys and column types are looked up once and
 * then cached.
 */
#include "pgbackend.h"

#include "store/messages/message.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/sqlnames.h"
#include "store/values/parameter.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

using Kind = LedgerError::Kind;

// A value to write, as the server's input text of whatever type the column
// has (the parameter's type is left for the server to infer from it).
PgParam paramOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return PgParam::null(0);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // A bool goes out as 1 or 0, which the server reads for an integer column as well as for a
    // boolean one.
    case QMetaType::Bool: return {0, QByteArray::number(v.toLongLong())};
    case QMetaType::Double:
    // 17 significant digits bring any double back unchanged; 0.1 goes out as 0.10000000000000001.
    case QMetaType::Float: return {0, QByteArray::number(v.toDouble(), 'g', 17)};
    case QMetaType::QDate: return {0, v.toDate().toString(Qt::ISODate).toUtf8()};
    // The server's hex input form for bytea: the bytes 01 FF go out as \x01ff.
    case QMetaType::QByteArray: return {0, "\\x" + v.toByteArray().toHex()};
    default: return {0, v.toString().toUtf8()};
    }
}

PgParam paramOf(const CellView &c)
{
    switch (c.type) {
    case CellView::Null: return PgParam::null(0);
    case CellView::Integer: return {0, QByteArray::number(qlonglong(c.integer()))};
    case CellView::Real: return {0, QByteArray::number(c.real(), 'g', 17)};
    // The bytes are copied, so the parameter stays valid after the row behind the view is gone.
    case CellView::Text: return {0, QByteArray(c.bytes.data(), qsizetype(c.bytes.size()))};
    case CellView::Blob: return {0, "\\x" + QByteArray(c.bytes.data(), qsizetype(c.bytes.size())).toHex()};
    }
    return PgParam::null(0);
}

// The canonical text of a NUMERIC as a view into the server's text (see
// canonicalDecimal()): the trailing zeros of the decimals and a bare '.'
// dropped, "-0" as "0". No copy: a million amounts are read this way.
std::string_view canonicalNumeric(std::string_view t)
{
    const std::size_t dot = t.find('.');
    // Without a '.' the trailing zeros belong to the number (100 must stay 100), and behind an 'e'
    // they belong to the exponent, so both kinds of text are returned as they are.
    if (dot == std::string_view::npos || t.find_first_of("eE") != std::string_view::npos)
        return t;
    std::size_t end = t.size();
    // "12.500" is cut to "12.5". "3.00" loses its zeros up to the '.', which the next step drops
    // as well, leaving "3". "-0.00" becomes "-0" the same way and is returned as "0".
    while (end > dot + 1 && t[end - 1] == '0')
        --end;
    if (end == dot + 1)
        --end;
    t = t.substr(0, end);
    return t == "-0" ? std::string_view("0") : t;
}

// The rows of a result, each appended to `rows` in the form the file's
// back end gives the same values.
void appendRows(const PgResult &result, RowStore &rows)
{
    const int columns = result.columnCount();
    enum class As { Integer, Real, Numeric, Bool, Bytes, Text };
    // The type is settled once per column, so that the loop over the rows only switches on a small
    // enum. Types not listed below, dates among them, stay text.
    std::vector<As> as(std::size_t(columns), As::Text);
    for (int c = 0; c < columns; ++c) {
        switch (result.columnType(c)) {
        case PgType::Int2:
        case PgType::Int4:
        case PgType::Int8:
        case PgType::Oid: as[std::size_t(c)] = As::Integer; break;
        case PgType::Float4:
        case PgType::Float8: as[std::size_t(c)] = As::Real; break;
        case PgType::Numeric: as[std::size_t(c)] = As::Numeric; break;
        case PgType::Bool: as[std::size_t(c)] = As::Bool; break;
        case PgType::Bytea: as[std::size_t(c)] = As::Bytes; break;
        default: break;
        }
    }
    std::vector<CellView> cells(static_cast<std::size_t>(columns));
    std::vector<std::int64_t> integers(static_cast<std::size_t>(columns));
    // A blob's cell only points at its decoded bytes, so each column has a slot that keeps them
    // alive until appendRow() has read the row.
    std::vector<QByteArray> bytes(static_cast<std::size_t>(columns));
    for (int r = 0, n = result.rowCount(); r < n; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::size_t i = std::size_t(c);
            CellView &cell = cells[i];
            if (result.isNull(r, c)) {
                // The cells are used again for each row; without the reset a NULL would show the
                // value of the row before.
                cell = CellView();
                continue;
            }
            const std::string_view text = result.raw(r, c);
            switch (as[i]) {
            case As::Integer:
                std::from_chars(text.data(), text.data() + text.size(), integers[i]);
                cell = CellView::ofInteger(integers[i]);
                break;
            // SQLite has no boolean type, so a bool is given as the integer 1 or 0.
            case As::Bool: cell = CellView::ofInteger(text == "t" ? 1 : 0); break;
            case As::Real: cell = CellView::ofReal(QByteArray(text.data(), qsizetype(text.size())).toDouble()); break;
            case As::Numeric: cell = {CellView::Text, canonicalNumeric(text)}; break;
            case As::Bytes:
                // In its default output form the server writes bytea as \x and hex digits; mid(2)
                // drops the \x.
                bytes[i] = QByteArray::fromHex(QByteArray(text.data(), qsizetype(text.size())).mid(2));
                cell = {CellView::Blob, std::string_view(bytes[i].constData(), std::size_t(bytes[i].size()))};
                break;
            case As::Text: cell = {CellView::Text, text}; break;
            }
        }
        rows.appendRow(cells);
    }
}

} // namespace

// The history is built with the object m_pg points to, so the class must declare m_pg before
// m_history: members are initialised in the order of their declaration.
PgBackend::PgBackend(LedgerConnection &ledger, const QString &connectionInfo)
    : m_ledger(&ledger), m_pg(std::make_unique<PgConnection>()), m_history(std::make_unique<PgHistory>(&ledger, *m_pg))
{
    m_pg->setConnectionInfo(connectionInfo);
}

PgBackend::~PgBackend() = default;

void PgBackend::use(LedgerConnection &ledger, const QString &connectionInfo, int retryMs)
{
    auto backend = std::make_unique<PgBackend>(ledger, connectionInfo);
    PgConnection *pg = backend->m_pg.get();
    pg->setRetryInterval(retryMs);
    // The connection's signals are passed on as the ledger's own, and are wired up before
    // useServer() takes the backend, so that none is sent while nobody listens.
    QObject::connect(pg, &PgConnection::changedElsewhere, &ledger, &LedgerConnection::changedElsewhere);
    QObject::connect(pg, &PgConnection::connectionLost, &ledger, &LedgerConnection::serverLost);
    QObject::connect(pg, &PgConnection::reconnected, &ledger, &LedgerConnection::serverReconnected);
    ledger.useServer(std::move(backend));
}

void PgBackend::open() { m_pg->open(); }

void PgBackend::close()
{
    m_pg->close();
    // The server drops an open transaction when its connection ends, so the next write must come
    // after a new begin(). m_unsure is kept: an entry whose commit was cut off can still be
    // recognised after the ledger is opened again.
    m_inTransaction = false;
}

bool PgBackend::isOpen() const { return m_pg->isOpen(); }

QString PgBackend::ledgerName() const { return m_pg->ledgerName(); }

// The reference points into m_tables and holds only until the next insert there, so use it before
// asking for another table. An oid the server does not know gives an empty Table, which is cached
// like any other.
const PgBackend::Table &PgBackend::table(unsigned oid)
{
    const auto found = m_tables.constFind(oid);
    if (found != m_tables.constEnd())
        return found.value();
    // Dropping a column leaves a gap in the attnum sequence, so the names are kept under their
    // number and not their position. Numbers below 1 are the system columns.
    const PgResult r = m_pg->exec("SELECT c.relname, a.attnum, a.attname FROM pg_class c "
                                  "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                                  "WHERE c.oid = $1",
                                  {{PgType::Oid, QByteArray::number(oid)}}, PgConnection::Retry::OnLostConnection);
    Table t;
    for (int row = 0; row < r.rowCount(); ++row) {
        t.name = r.value(row, 0).toString().toUtf8();
        t.columns.insert(int(r.value(row, 1).toLongLong()), r.value(row, 2).toString().toUtf8());
    }
    return *m_tables.insert(oid, t);
}

void PgBackend::read(const QString &sql, const QHash<QString, QString> &parameters, std::vector<Field> &fields,
                     RowStore &rows)
{
    if (sql.trimmed().isEmpty())
        throw LedgerError(Kind::Database, Message{MessageId::StatementEmpty});
    QStringList names;
    // A statement that Statements recognises is sent in its server wording, any other as it came.
    // positionalText() fills `names`, and the values below are pushed in that same order, as the
    // server matches them by position alone.
    const std::optional<Statement> statement = Statements::fromText(sql);
    const QByteArray text = PgConnection::positionalText(statement ? Statements::serverText(*statement) : sql, &names);
    std::vector<PgParam> values;
    for (const QString &name : names) {
        // The name is lowered before the search, so the keys of `parameters` must be in lower
        // case: a parameter written ID is found under "id".
        const auto found = parameters.constFind(name.toLower());
        if (found == parameters.constEnd())
            throw LedgerError(Kind::BadParameter, Message{MessageId::ParameterNotBound, {name}});
        // Each named parameter is sent as a bigint, so a statement read here can take whole
        // numbers only.
        values.push_back(PgParam::bigint(parameterValue(name, found.value())));
    }
    const PgResult result = m_pg->exec(text, values, PgConnection::Retry::OnLostConnection);

    const int columns = result.columnCount();
    fields.assign(std::size_t(columns), Field());
    for (int c = 0; c < columns; ++c) {
        Field &f = fields[std::size_t(c)];
        f.name = result.columnName(c);
        // A computed column such as count(*) has no table and comes with oid 0; its table and
        // column stay empty. The table is filled in only together with a known column, so a field
        // has both or neither.
        if (const unsigned oid = result.columnTable(c); oid != 0) {
            const Table &t = table(oid);
            f.column = t.columns.value(result.columnTableColumn(c));
            if (!f.column.isEmpty())
                f.table = t.name;
        }
    }
    rows.reset(columns);
    appendRows(result, rows);
}

// Gives the primary key if it is a single integer column, else an empty name, which tells write()
// and insertRows() not to draw keys. A key over two columns yields two rows here and so counts as
// none; a missing table yields no row. The empty answer is cached too.
QByteArray PgBackend::keyColumn(const QByteArray &table)
{
    const auto found = m_keys.constFind(table);
    if (found != m_keys.constEnd())
        return found.value();
    const PgResult r = m_pg->exec("SELECT a.attname, a.atttypid FROM pg_index i "
                                  "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) "
                                  "WHERE i.indrelid = to_regclass(quote_ident($1)) AND i.indisprimary",
                                  {PgParam{PgType::Text, table}}, PgConnection::Retry::OnLostConnection);
    QByteArray key;
    if (r.rowCount() == 1) {
        const auto type = unsigned(r.value(0, 1).toLongLong());
        if (type == PgType::Int2 || type == PgType::Int4 || type == PgType::Int8)
            key = r.value(0, 0).toString().toUtf8();
    }
    m_keys.insert(table, key);
    return key;
}

// Throws on every path. The callers go straight on after the call, so it must never return.
void PgBackend::lostWhileWriting(const LedgerError &error) const
{
    throw LedgerError(Kind::Unreachable, Message{MessageId::ServerLostWhileWriting, {ledgerName()}}, error.detail());
}

bool PgBackend::write(const RowWrite &w, RowStore &written)
{
    using K = RowWrite::Kind;
    const QByteArray table = SqlNames::quoted(w.table);
    std::vector<PgParam> params;
    auto mark = [&](PgParam p) {
        params.push_back(std::move(p));
        return "$" + QByteArray::number(qsizetype(params.size()));
    };
    // A connection made anew has another session and no open transaction; a statement sent there
    // would be committed on its own, apart from the rest of the change.
    if (!m_inTransaction || m_pg->session() != m_session)
        lostWhileWriting(LedgerError(Kind::Unreachable, QString()));
    QByteArray sql;
    if (w.kind == K::Insert) {
        std::vector<QByteArray> columns = w.columns;
        QByteArray marks;
        const QByteArray key = keyColumn(w.table);
        if (!key.isEmpty()) {
            // The same entry after a commit of unknown outcome takes its old key again. Say it was
            // 41: if row 41 was saved, the insert below does nothing and the row is read back; if
            // not, it is inserted now as 41. A new key would store the entry twice in the first
            // case.
            if (m_unsure && m_unsure->sameEntry(w)) {
                m_writing = m_unsure;
            } else {
                // A sequence does not go back on a rollback, so a failed insert leaves a gap in
                // the ids but its number is not given out again.
                const PgResult id = execWriting("SELECT nextval(pg_get_serial_sequence(quote_ident($1), $2))",
                                                {PgParam{PgType::Text, w.table}, PgParam{PgType::Text, key}});
                // Remembered until commit() or rollback(), with the values, so that sameEntry()
                // can compare a later attempt with it.
                m_writing = KeyedInsert{w.table, w.columns, w.values, key, id.value(0, 0).toLongLong()};
            }
            columns.insert(columns.begin(), key);
            marks = mark(PgParam::bigint(m_writing->id));
        }
        // mark() numbers the parameters in the order they are pushed: with a key drawn above, the
        // key is $1 and the first value $2.
        for (const QVariant &v : w.values)
            marks += (marks.isEmpty() ? "" : ", ") + mark(paramOf(v));
        // SQL allows no empty column list, so an insert without columns is written with DEFAULT
        // VALUES.
        sql = "INSERT INTO " + table
              + (columns.empty() ? QByteArray(" DEFAULT VALUES")
                                 : " (" + SqlNames::list(columns) + ") VALUES (" + marks + ")");
        // Only a clash on the key is passed over; a row that breaks another unique constraint
        // still raises its error.
        if (m_writing)
            sql += " ON CONFLICT (" + SqlNames::quoted(key) + ") DO NOTHING";
    } else {
        QByteArray assignments;
        // The new values are numbered before the ones to match: an update of two columns found by
        // one key sets $1 and $2 and matches $3.
        for (std::size_t i = 0; i < w.columns.size(); ++i)
            assignments += (assignments.isEmpty() ? "" : ", ") + SqlNames::quoted(w.columns[i]) + " = "
                           + mark(paramOf(w.values[i]));
        QByteArray match;
        // IS NOT DISTINCT FROM finds a NULL with a NULL; with "=" a row holding a NULL in a match
        // column would never be found.
        for (std::size_t i = 0; i < w.matchColumns.size(); ++i)
            match += (match.isEmpty() ? "" : " AND ") + SqlNames::quoted(w.matchColumns[i]) + " IS NOT DISTINCT FROM "
                     + mark(paramOf(w.matchValues[i]));
        // Without a key several equal rows may match, and only one may change. The subquery picks
        // one by its physical place (ctid) and locks it, so that the place still holds when the
        // outer statement gets there. Of three identical rows a delete takes one.
        if (!w.keyed)
            match = "ctid = (SELECT ctid FROM " + table + " WHERE " + match + " LIMIT 1 FOR UPDATE)";
        sql = w.kind == K::Update ? "UPDATE " + table + " SET " + assignments + " WHERE " + match
                                  : "DELETE FROM " + table + " WHERE " + match;
    }
    if (w.kind != K::Delete)
        sql += " RETURNING " + SqlNames::list(w.returning);

    PgResult result = execWriting(sql, params);
    // False means that no row matched any more, for instance because it was changed or deleted in
    // the meantime.
    if (w.kind == K::Delete)
        return result.affectedRows() == 1;
    // The same entry again after a commit that was cut off, and the first
    // went through after all: it is the row with its key.
    if (result.rowCount() == 0 && m_writing)
        result = execWriting("SELECT " + SqlNames::list(w.returning) + " FROM " + table + " WHERE "
                                 + SqlNames::quoted(m_writing->key) + " = $1",
                             {PgParam::bigint(m_writing->id)});
    // Emptied before the check, so an update that matched nothing returns false with no old row
    // left in `written`.
    written.reset(int(w.returning.size()));
    if (result.rowCount() == 0)
        return false;
    RowStore all(result.columnCount());
    appendRows(result, all);
    std::vector<CellView> cells(w.returning.size());
    for (std::size_t c = 0; c < cells.size(); ++c)
        cells[c] = all.cell(0, int(c));
    written.appendRow(cells);
    return true;
}

// Passes no Retry: the transaction goes with the connection, and a statement sent again would
// stand alone. Only the loss gets a new message; other errors pass unchanged, as lockForImport()
// looks for Busy and insertRows() must tell a refused row from a lost connection.
PgResult PgBackend::execWriting(const QByteArray &sql, const std::vector<PgParam> &params)
{
    try {
        return m_pg->exec(sql, params);
    } catch (const LedgerError &e) {
        if (e.kind() == Kind::Unreachable)
            lostWhileWriting(e);
        throw;
    }
}

namespace {

// One element of an array literal ("{…}"): NULL, or the text quoted with its
// quotes and backslashes escaped.
void appendElement(QByteArray &array, const PgParam &value)
{
    // A size of 1 means that only the opening brace is there, so the first element gets no comma.
    array += array.size() > 1 ? "," : "";
    if (!value.text) {
        // Unquoted, NULL is the null value; in quotes it would be the four letters. Quoting the
        // other elements keeps commas, braces and empty texts intact: a"b is written as "a\"b".
        array += "NULL";
        return;
    }
    array += '"';
    for (char c : *value.text) {
        if (c == '"' || c == '\\')
            array += '\\';
        array += c;
    }
    array += '"';
}

// Rows per statement: large enough that the round trips do not count,
// small enough that a statement's arrays stay a few megabytes.
constexpr qsizetype InsertBatch = 5000;

} // namespace

// Sends the rows column by column: each column becomes one array parameter and unnest() turns the
// arrays back into rows, so a statement has as many parameters as columns, however many rows it
// carries. `insert.values` holds the rows one after another: column c of row r stands at r * width
// + c.
void PgBackend::insertRows(const RowsInsert &insert, std::vector<qint64> *keys, qsizetype *failedRow)
{
    if (!m_inTransaction || m_pg->session() != m_session)
        lostWhileWriting(LedgerError(Kind::Unreachable, QString()));
    const std::size_t width = insert.columns.size();
    const qsizetype rows = insert.rowCount();
    if (rows == 0)
        return;

    // The columns' types, for the arrays' casts (an array of text does not
    // go into a NUMERIC column by itself).
    auto types = m_columnTypes.constFind(insert.table);
    if (types == m_columnTypes.constEnd()) {
        // format_type() includes the modifier, as in numeric(12,4), so the text can be used as it
        // is in the casts below.
        const PgResult r = execWriting("SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                                       "WHERE a.attrelid = to_regclass(quote_ident($1)) AND a.attnum > 0 "
                                       "AND NOT a.attisdropped",
                                       {PgParam{PgType::Text, insert.table}});
        QHash<QByteArray, QByteArray> byColumn;
        for (int row = 0; row < r.rowCount(); ++row)
            byColumn.insert(r.value(row, 0).toString().toUtf8(), r.value(row, 1).toString().toUtf8());
        types = m_columnTypes.insert(insert.table, byColumn);
    }

    // A key given by the table's sequence beforehand, so that each row's key
    // is known without relying on the order of RETURNING.
    std::vector<QByteArray> columns = insert.columns;
    const QByteArray key = keys ? keyColumn(insert.table) : QByteArray();
    // Numbers are drawn only if the caller wants keys, the table has a single integer key and the
    // rows do not bring it themselves.
    const bool giveKeys = !key.isEmpty() && std::find(columns.begin(), columns.end(), key) == columns.end();
    std::vector<qint64> given;
    if (giveKeys) {
        // One round trip draws a number for each row; given[r] belongs to row r of `insert`,
        // whatever order the rows are sent in.
        const PgResult ids =
            execWriting("SELECT nextval(pg_get_serial_sequence(quote_ident($1), $2)) "
                        "FROM generate_series(1, $3)",
                        {PgParam{PgType::Text, insert.table}, PgParam{PgType::Text, key}, PgParam::bigint(rows)});
        given.reserve(std::size_t(rows));
        for (int i = 0; i < ids.rowCount(); ++i)
            given.push_back(ids.value(i, 0).toLongLong());
        // Only the local list gains the key, in front. insert.columns and `width` stay as they
        // were, so the index into insert.values does not shift.
        columns.insert(columns.begin(), key);
    }

    // A replacing insert takes the last of the rows with the same key, as
    // the file's OR REPLACE leaves it (the server refuses to change one row
    // twice in a statement).
    std::vector<qsizetype> order;
    order.reserve(std::size_t(rows));
    if (insert.replaceOn.empty()) {
        for (qsizetype r = 0; r < rows; ++r)
            order.push_back(r);
    } else {
        std::vector<std::size_t> keyColumns;
        // A column of replaceOn that is not among the inserted ones gets the index `width`, one
        // past the last; the check c < width below keeps it from reading into the next row.
        for (const QByteArray &c : insert.replaceOn)
            keyColumns.push_back(
                std::size_t(std::find(insert.columns.begin(), insert.columns.end(), c) - insert.columns.begin()));
        QHash<QByteArray, qsizetype> last;
        for (qsizetype r = 0; r < rows; ++r) {
            QByteArray k;
            // The separator keeps joined keys apart: without it ("ab", "c") and ("a", "bc") would
            // be the same key.
            for (std::size_t c : keyColumns)
                k += (c < width ? insert.values[std::size_t(r) * width + c].value_or(QByteArray()) : QByteArray())
                     + '\x1f';
            // insert() overwrites, so the highest row number stays for each key.
            last.insert(k, r);
        }
        // The second pass keeps the rows in their given order. With the keys A, B, A the last ones
        // are A = 2 and B = 1, so `order` becomes 1, 2 and row 0 is left out.
        for (qsizetype r = 0; r < rows; ++r) {
            QByteArray k;
            for (std::size_t c : keyColumns)
                k += (c < width ? insert.values[std::size_t(r) * width + c].value_or(QByteArray()) : QByteArray())
                     + '\x1f';
            if (last.value(k) == r)
                order.push_back(r);
        }
    }

    QByteArray arrays;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Gives for example "$1::bigint[], $2::numeric(12,4)[]"; a column without a known type is
        // cast as text.
        const QByteArray type = types->value(columns[c], "text");
        arrays += (c ? ", $" : "$") + QByteArray::number(qsizetype(c + 1)) + "::" + type + "[]";
    }
    QByteArray sql = "INSERT INTO " + SqlNames::quoted(insert.table) + " (" + SqlNames::list(columns)
                     + ") SELECT * FROM unnest(" + arrays + ")";
    if (!insert.replaceOn.empty()) {
        QByteArray set;
        // The columns that find the row need no new value. If no others are left, SET would be
        // empty, which SQL does not allow, so the clause becomes DO NOTHING.
        for (const QByteArray &c : insert.columns)
            if (std::find(insert.replaceOn.begin(), insert.replaceOn.end(), c) == insert.replaceOn.end())
                set += (set.isEmpty() ? "" : ", ") + SqlNames::quoted(c) + " = EXCLUDED." + SqlNames::quoted(c);
        sql += " ON CONFLICT (" + SqlNames::list(insert.replaceOn) + ")"
               + (set.isEmpty() ? QByteArray(" DO NOTHING") : " DO UPDATE SET " + set);
    }

    // `from` and `to` are positions in `order`, not row numbers; r is the row that stands there.
    // Every list gets one element per row, NULLs included, since unnest() fills up a shorter array
    // with NULLs and so would shift values against each other.
    auto paramsOf = [&](qsizetype from, qsizetype to) {
        std::vector<QByteArray> lists(columns.size(), QByteArray("{"));
        for (qsizetype i = from; i < to; ++i) {
            const qsizetype r = order[std::size_t(i)];
            std::size_t c = 0;
            if (giveKeys)
                appendElement(lists[c++], PgParam::bigint(given[std::size_t(r)]));
            for (std::size_t v = 0; v < width; ++v)
                appendElement(lists[c++], PgParam{0, insert.values[std::size_t(r) * width + v]});
        }
        std::vector<PgParam> params;
        for (QByteArray &l : lists)
            params.push_back(PgParam{0, l + "}"}); // typed by the statement's casts
        return params;
    };

    const qsizetype count = qsizetype(order.size());
    // 12000 rows go in three statements: positions 0 to 4999, 5000 to 9999 and 10000 to 11999.
    for (qsizetype from = 0; from < count; from += InsertBatch) {
        const qsizetype to = std::min(count, from + InsertBatch);
        // After an error PostgreSQL refuses every further statement of the transaction until it is
        // rolled back to a savepoint. Without this one the rows could not be tried singly.
        execWriting("SAVEPOINT ledgora_rows");
        try {
            execWriting(sql, paramsOf(from, to));
        } catch (const LedgerError &batchError) {
            // The transaction went with the connection, so there is no savepoint to return to.
            if (batchError.kind() == Kind::Unreachable)
                throw;
            // Which row it was: the batch again, one row at a time.
            execWriting("ROLLBACK TO SAVEPOINT ledgora_rows");
            // This search always ends in a throw, with the refused row's error or the batch's.
            // Earlier batches, and rows that went in singly, are still part of the transaction, so
            // the caller must roll back.
            for (qsizetype i = from; i < to; ++i) {
                try {
                    execWriting(sql, paramsOf(i, i + 1));
                } catch (const LedgerError &) {
                    // Reported as the caller's row number, not as the position in `order`: after a
                    // replaced duplicate the two differ.
                    if (failedRow)
                        *failedRow = order[std::size_t(i)];
                    throw;
                }
            }
            throw; // refused together only: the batch's own error
        }
        // Ends the savepoint before the next batch sets one of the same name; otherwise they would
        // pile up, one per batch.
        execWriting("RELEASE SAVEPOINT ledgora_rows");
    }
    if (keys) {
        keys->reserve(keys->size() + std::size_t(rows));
        // Filled only when all batches are in, one key per row in the caller's order; a failure
        // leaves `keys` as it was. 0 stands for a row whose key was not drawn here.
        for (qsizetype r = 0; r < rows; ++r)
            keys->push_back(giveKeys ? given[std::size_t(r)] : 0);
    }
}

namespace {

// The statement with its `?` marks numbered as the server takes them;
// nothing inside quotes (a text or a quoted name) is touched.
QByteArray numberedMarks(const QString &sql)
{
    // Going byte by byte works on UTF-8, as the quotes and '?' are ASCII and never occur inside a
    // longer character.
    const QByteArray text = sql.toUtf8();
    QByteArray out;
    out.reserve(text.size() + 16);
    char quote = 0;
    int mark = 0;
    for (char c : text) {
        if (quote) {
            quote = c == quote ? 0 : quote; // a doubled quote closes and opens again
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            // "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2". Each '?'
            // outside quotes counts as a parameter, so a statement must not use one there for
            // anything else.
            out += '$' + QByteArray::number(++mark);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

LedgerBackend::Rows PgBackend::run(const QString &sql, const std::vector<QVariant> &values, qint64 *changed)
{
    std::vector<PgParam> params;
    params.reserve(values.size());
    for (const QVariant &v : values) {
        // Whole numbers and bools carry the type bigint, so the server need not infer it from the
        // place of the mark; other values go as text of a type left open.
        if (!v.isValid() || v.isNull())
            params.push_back(PgParam::null(0));
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt
                 || v.typeId() == QMetaType::Bool)
            params.push_back(PgParam::bigint(v.toLongLong()));
        else
            params.push_back(PgParam{0, v.toString().toUtf8()});
    }
    const QByteArray text = numberedMarks(sql);
    // Outside a transaction only a reading is sent again after a lost connection.
    const PgResult result =
        m_inTransaction ? execWriting(text, params) : m_pg->exec(text, params, PgConnection::Retry::OnLostConnection);
    Rows rows(std::size_t(result.rowCount()));
    for (int r = 0; r < result.rowCount(); ++r) {
        rows[std::size_t(r)].reserve(std::size_t(result.columnCount()));
        for (int c = 0; c < result.columnCount(); ++c)
            rows[std::size_t(r)].push_back(result.value(r, c));
    }
    if (changed)
        *changed = result.affectedRows();
    return rows;
}

bool PgBackend::hasTable(const QByteArray &table)
{
    // to_regclass() gives NULL instead of an error for an unknown name, so there is one row with t
    // or f in either case. A view of that name counts as well.
    const PgResult r = m_pg->exec("SELECT to_regclass(quote_ident($1)) IS NOT NULL", {PgParam{PgType::Text, table}},
                                  PgConnection::Retry::OnLostConnection);
    return r.raw(0, 0) == "t";
}

void PgBackend::lockForImport()
{
    const std::vector<PgParam> key{PgParam::bigint(ImportLock)};
    // Tried without waiting first, so that waitingForLock() is sent only if somebody else holds
    // the lock. The lock belongs to the transaction: commit or rollback frees it, and outside
    // begin() it would be gone as soon as the statement ends.
    if (execWriting("SELECT pg_try_advisory_xact_lock($1)", key).raw(0, 0) == "t")
        return;
    const int timeout = m_ledger ? m_ledger->busyTimeout() : 5000;
    if (m_ledger && timeout > 0)
        emit m_ledger->waitingForLock();
    // lock_timeout for this wait only: the rows the import writes later
    // wait for nobody.
    const PgResult setting = execWriting("SELECT current_setting('lock_timeout')");
    const QByteArray before(setting.raw(0, 0).data(), qsizetype(setting.raw(0, 0).size()));
    // The last argument, true, limits the setting to this transaction. For lock_timeout 0 means to
    // wait without end, so a busy timeout of 0 is sent as 1 ms, the shortest wait there is.
    execWriting("SELECT set_config('lock_timeout', $1, true)",
                {PgParam{PgType::Text, QByteArray::number(std::max(timeout, 1)) + "ms"}});
    try {
        execWriting("SELECT pg_advisory_xact_lock($1)", key);
    } catch (const LedgerError &e) {
        // Only a wait that ran out gets the message about another import. The old setting need not
        // be put back here, since the rollback that must follow does it.
        if (e.kind() != Kind::Busy)
            throw;
        // Rounded up to whole seconds: 2500 ms is (2500 + 999) / 1000 = 3.
        throw LedgerError(Kind::Busy,
                          Message{MessageId::ServerImportBusy, {ledgerName(), QString::number((timeout + 999) / 1000)}},
                          e.detail());
    }
    execWriting("SELECT set_config('lock_timeout', $1, true)", {PgParam{PgType::Text, before}});
}

std::vector<ForeignObject> PgBackend::foreignObjects()
{
    QByteArray tables = "{";
    // The names go into the array literal without quotes, so none may contain a comma, a brace or
    // a quote.
    for (const QString &t : ForeignObjects::ledgerTables())
        tables += (tables.size() > 1 ? "," : "") + t.toUtf8();
    tables += '}';
    // The first column tells the kind: 0 trigger, 1 rule, 2 view. A view is found through its
    // _RETURN rule, which depends on the tables it reads; that rule is therefore left out of kind
    // 1, and v.oid <> c.oid drops rules that depend on their own table. A ledger table that does
    // not exist gives a NULL oid and matches nothing.
    const PgResult r = m_pg->exec(
        "WITH ledger(oid) AS (SELECT to_regclass(quote_ident(n)) FROM unnest($1::text[]) n) "
        "SELECT 0, tg.tgname, c.relname, p.proname FROM pg_trigger tg "
        "JOIN pg_class c ON c.oid = tg.tgrelid JOIN pg_proc p ON p.oid = tg.tgfoid "
        "WHERE NOT tg.tgisinternal AND tg.tgrelid IN (SELECT oid FROM ledger) "
        "UNION ALL SELECT 1, r.rulename, c.relname, '' FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class "
        "WHERE r.ev_class IN (SELECT oid FROM ledger) AND r.rulename <> '_RETURN' "
        "UNION ALL SELECT DISTINCT 2, v.relname, c.relname, '' FROM pg_depend d "
        "JOIN pg_rewrite r ON r.oid = d.objid JOIN pg_class v ON v.oid = r.ev_class JOIN pg_class c ON c.oid = d.refobjid "
        "WHERE d.classid = 'pg_rewrite'::regclass AND d.refclassid = 'pg_class'::regclass "
        "AND d.refobjid IN (SELECT oid FROM ledger) AND v.oid <> c.oid "
        "ORDER BY 1, 2, 3",
        {PgParam{0, tables}}, PgConnection::Retry::OnLostConnection);
    // The program's own: the notices to other computers and the history.
    static const char *const own[][3] = {
        {"gain_changed", "gain", "ledgora_announce_change"},
        {"expen_changed", "expen", "ledgora_announce_change"},
        {"gain_history", "gain", "ledgora_record_change"},
        {"expen_history", "expen", "ledgora_record_change"},
    };
    std::vector<ForeignObject> found;
    for (int row = 0; row < r.rowCount(); ++row) {
        const int kind = int(r.value(row, 0).toLongLong());
        const QString name = r.value(row, 1).toString(), table = r.value(row, 2).toString(),
                      function = r.value(row, 3).toString();
        // Name, table and function must all fit: a trigger called gain_changed that runs another
        // function is still reported.
        if (kind == 0 && std::any_of(std::begin(own), std::end(own), [&](const auto &o) {
                return name == QLatin1String(o[0]) && table == QLatin1String(o[1]) && function == QLatin1String(o[2]);
            }))
            continue;
        // The rows come sorted by kind, name and table, so a view over both gain and expen is kept
        // with expen, the first.
        const ForeignObject o{kind == 0   ? ForeignObject::Kind::Trigger
                              : kind == 1 ? ForeignObject::Kind::Rule
                                          : ForeignObject::Kind::View,
                              name, table};
        // A view that reads several of the tables is named once.
        if (std::none_of(found.begin(), found.end(),
                         [&](const ForeignObject &f) { return f.kind == o.kind && f.name == o.name; }))
            found.push_back(o);
    }
    return found;
}

std::optional<std::vector<LedgerBackend::RowChange>> PgBackend::watchedChanges()
{
    // No value means that changes are not recorded on this server; an empty list means that the
    // step changed nothing.
    if (!hasTable("ledgora_history"))
        return std::nullopt;
    // The setting holds the step's number before a ':', so "17:x" selects step 17. If it is unset
    // or empty, nullif() and the missing_ok argument make it NULL, and the comparison finds no
    // rows instead of failing.
    const PgResult r = execWriting("SELECT tbl, old_row, new_row FROM ledgora_history WHERE seq > 0 AND step = "
                                   "nullif(split_part(current_setting('ledgora.step', true), ':', 1), '')::bigint");
    std::vector<RowChange> changes;
    using K = RowChange::Kind;
    for (int row = 0; row < r.rowCount(); ++row) {
        const bool before = !r.isNull(row, 1), after = !r.isNull(row, 2);
        RowChange c;
        // Both sides present is an update, only the new one an insert, only the old one a delete;
        // the key is then read from the new side if there is one, else from the old.
        c.kind = before && after ? K::Update : after ? K::Insert : K::Delete;
        c.table = r.value(row, 0).toString().toUtf8();
        c.key = r.value(row, after ? 2 : 1).toLongLong();
        changes.push_back(c);
    }
    return changes;
}

void PgBackend::begin()
{
    try {
        // BEGIN changes nothing: on a connection found lost it may go again.
        m_pg->exec("BEGIN", {}, PgConnection::Retry::OnLostConnection);
    } catch (const LedgerError &e) {
        if (e.kind() == Kind::Unreachable)
            lostWhileWriting(e);
        throw;
    }
    m_inTransaction = true;
    // Noted after BEGIN, because a retry may have connected anew: the session that counts is the
    // one in which BEGIN went through.
    m_session = m_pg->session();
}

void PgBackend::commit()
{
    // The session went before COMMIT was sent, so nothing was saved for certain; m_unsure is not
    // set, unlike below.
    if (!m_inTransaction || m_pg->session() != m_session)
        lostWhileWriting(LedgerError(Kind::Unreachable, QString()));
    try {
        // Sent without Retry: on a new connection COMMIT finds no transaction and succeeds with a
        // mere warning, and the entry would seem saved though it may be lost.
        m_pg->exec("COMMIT");
        m_inTransaction = false;
        // The outcome is known now. Were the old key kept, an equal entry added later on purpose
        // would be taken for the repeat and not stored.
        m_unsure.reset();
        m_writing.reset();
    } catch (const LedgerError &e) {
        m_inTransaction = false;
        // Saved again, the entry keeps its key (see write()).
        if (e.kind() == Kind::Unreachable && m_writing)
            m_unsure = m_writing;
        m_writing.reset();
        // COMMIT was on its way when the connection went, so the server may have saved the change
        // or not. The message therefore differs from the one for a loss while writing.
        if (e.kind() == Kind::Unreachable)
            throw LedgerError(Kind::Unreachable, Message{MessageId::ServerLostWhileSaving, {ledgerName()}}, e.detail());
        throw;
    }
}

void PgBackend::rollback() noexcept
{
    // m_unsure stays: if a repeated save fails and is rolled back, the next attempt must still
    // find the key of the first.
    m_writing.reset();
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (m_pg->session() != m_session || !m_pg->isConnected())
        return; // the server rolled it back when the connection went
    // The function is noexcept, so an exception that left it would end the program. A failed
    // ROLLBACK is dropped here; m_inTransaction is already false, so writes need a new begin() in
    // any case.
    try {
        m_pg->exec("ROLLBACK");
    } catch (...) {
    }
}
