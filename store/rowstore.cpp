/*
 * Holds a table of SQLite values compactly: each cell is one 64-bit number that packs the type and
 * a reference to length-prefixed bytes in an arena of chunks. store() appends the bytes and makes
 * the number, and cell() unpacks it into a view. Inserting and removing rows moves these numbers
 * alone. Bytes of replaced or removed cells stay in the arena until reset().
 */
#include "rowstore.h"

#include "money.h"
#include "storedvalue.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <cstring>

namespace {

// An arena reference: chunk index in the high bits, position in the low 32.
constexpr int PositionBits = 32;
// 4 MiB.
constexpr std::size_t ChunkSize = std::size_t(4) << 20;

// Reads what writeLength() wrote and leaves `p` on the first byte of the value.
std::size_t readLength(const char *&p)
{
    std::size_t n = 0;
    int shift = 0;
    unsigned char c;
    do {
        c = static_cast<unsigned char>(*p++);
        n |= std::size_t(c & 0x7f) << shift;
        shift += 7;
    } while (c & 0x80);
    return n;
}

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
// Zero still takes one byte, and a 64-bit length at most ten.
int writeLength(char *p, std::size_t n)
{
    int k = 0;
    do {
        unsigned char c = n & 0x7f;
        n >>= 7;
        if (n)
            c |= 0x80;
        p[k++] = char(c);
    } while (n);
    return k;
}

} // namespace

// Copied out with memcpy because the bytes follow a prefix of varying length and may not be
// aligned. Bytes of any other size give 0.
std::int64_t CellView::integer() const
{
    std::int64_t v = 0;
    if (bytes.size() == sizeof v)
        std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

double CellView::real() const
{
    double v = 0;
    if (bytes.size() == sizeof v)
        std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

QVariant CellView::toVariant() const
{
    switch (type) {
    case Null: return QVariant();
    case Integer: return QVariant(qlonglong(integer()));
    case Real: return QVariant(real());
    case Text:
        // fromUtf8() drops a leading U+FEFF as a byte order mark; a stored
        // text keeps every character it was saved with.
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            return QVariant(QString(utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())))));
        }
        return QVariant(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    case Blob: return QVariant(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }
    return QVariant();
}

RowStore::RowStore(int columns) { reset(columns); }

void RowStore::reset(int columns)
{
    m_columns = columns;
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<std::uint64_t>().swap(m_cells);
    m_chunks.clear();
    m_chunkSize.clear();
    m_used = 0;
}

std::uint64_t RowStore::store(CellView::Type type, const void *data, std::size_t size)
{
    if (type == CellView::Null)
        return 0;
    // Room for the longest length prefix, ten bytes.
    const std::size_t need = size + 10;
    if (m_chunks.empty() || m_used + need > m_chunkSize.back()) {
        // A value needing more than a quarter of a chunk (1 MiB) gets a chunk of its own size, so
        // it does not use up most of a shared one. The next value then opens a new chunk.
        const std::size_t chunk = need > ChunkSize / 4 ? need : ChunkSize;
        m_chunks.emplace_back(new char[chunk]);
        m_chunkSize.push_back(chunk);
        m_used = 0;
    }
    char *base = m_chunks.back().get() + m_used;
    const int prefix = writeLength(base, size);
    if (size)
        std::memcpy(base + prefix, data, size);
    // Chunk 1, position 5 gives 2^32 + 5; the shift by 3 below makes room for the type in the
    // lowest bits, where cell() looks for it.
    const std::uint64_t ref = (std::uint64_t(m_chunks.size() - 1) << PositionBits) | m_used;
    m_used += std::size_t(prefix) + size;
    return (ref << 3) | type;
}

std::uint64_t RowStore::storeValue(sqlite3_stmt *st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(st, column);
        return store(CellView::Integer, &v, sizeof v);
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, column);
        return store(CellView::Real, &v, sizeof v);
    }
    case SQLITE_TEXT: {
        // The text must be fetched before its size: SQLite may convert it to UTF-8 here, and the
        // byte count has to be that of the converted text.
        const unsigned char *t = sqlite3_column_text(st, column);
        return store(CellView::Text, t, std::size_t(sqlite3_column_bytes(st, column)));
    }
    case SQLITE_BLOB: {
        // SQLite returns a null pointer for an empty blob; store() copies nothing when the size is
        // 0.
        const void *b = sqlite3_column_blob(st, column);
        return store(CellView::Blob, b, std::size_t(sqlite3_column_bytes(st, column)));
    }
    default:
        return 0;
    }
}

// The view stays valid while rows are added, since a full chunk is never moved or enlarged, but
// not past reset().
CellView RowStore::cell(int row, int column) const
{
    const std::uint64_t packed = m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(column)];
    const auto type = CellView::Type(packed & 7);
    if (type == CellView::Null)
        return {};
    const std::uint64_t ref = packed >> 3;
    const char *p = m_chunks[ref >> PositionBits].get() + (ref & 0xffffffffu);
    const std::size_t n = readLength(p);
    return {type, std::string_view(p, n)};
}

void RowStore::appendFrom(sqlite3_stmt *st)
{
    for (int c = 0; c < m_columns; ++c)
        m_cells.push_back(storeValue(st, c));
}

// Zero cells read as NULL. `row` may equal the row count, which adds the row at the end.
void RowStore::insertBlank(int row)
{
    m_cells.insert(m_cells.begin() + std::ptrdiff_t(row) * m_columns, std::size_t(m_columns), 0);
}

// A negative entry in `statementColumnOf` means that the statement lacks this column; the cell
// keeps its value.
void RowStore::assignFrom(int row, sqlite3_stmt *st, const std::vector<int> &statementColumnOf)
{
    for (int c = 0; c < m_columns; ++c) {
        const int from = statementColumnOf[std::size_t(c)];
        if (from >= 0)
            m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(c)] = storeValue(st, from);
    }
}

void RowStore::remove(int row)
{
    const auto first = m_cells.begin() + std::ptrdiff_t(row) * m_columns;
    m_cells.erase(first, first + m_columns);
}

// The bytes are stored anew because a packed reference has meaning only within the arena of its
// own store. Columns not marked in `columns` keep what they hold.
void RowStore::copyRow(int row, const RowStore &from, int fromRow, const std::vector<bool> &columns)
{
    for (int c = 0; c < m_columns; ++c) {
        if (!columns[std::size_t(c)])
            continue;
        const CellView v = from.cell(fromRow, c);
        m_cells[std::size_t(row) * std::size_t(m_columns) + std::size_t(c)] = store(v.type, v.bytes.data(), v.bytes.size());
    }
}

std::optional<std::int64_t> CellView::amountUnits() const
{
    return StoredValue::unitsOf(*this);
}
