#include "rowstore.h"

#include "money.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

// An arena reference: chunk index in the high bits, position in the low 32.
constexpr int PositionBits = 32;
constexpr std::size_t ChunkSize = std::size_t(4) << 20;
// The tag of a reference that holds a 61-bit integer itself; the storage
// classes take 0 to 4.
constexpr std::uint64_t InlineInteger = 5;
constexpr std::int64_t InlineMax = (std::int64_t(1) << 60) - 1;
constexpr std::int64_t InlineMin = -(std::int64_t(1) << 60);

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

std::int64_t CellView::integer() const
{
    std::int64_t v = number;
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
    m_rows = 0;
    m_blocks.clear();
    m_chunks.clear();
    m_chunkSize.clear();
    m_used = 0;
}

std::uint64_t RowStore::store(CellView::Type type, const void *data, std::size_t size)
{
    if (type == CellView::Null)
        return 0;
    const std::size_t need = size + 10;
    if (m_chunks.empty() || m_used + need > m_chunkSize.back()) {
        const std::size_t chunk = need > ChunkSize / 4 ? need : ChunkSize;
        m_chunks.emplace_back(new char[chunk]);
        m_chunkSize.push_back(chunk);
        m_used = 0;
    }
    char *base = m_chunks.back().get() + m_used;
    const int prefix = writeLength(base, size);
    if (size)
        std::memcpy(base + prefix, data, size);
    const std::uint64_t ref = (std::uint64_t(m_chunks.size() - 1) << PositionBits) | m_used;
    m_used += std::size_t(prefix) + size;
    return (ref << 3) | type;
}

std::uint64_t RowStore::storeInteger(std::int64_t v)
{
    if (v >= InlineMin && v <= InlineMax)
        return (std::uint64_t(v) << 3) | InlineInteger;
    return store(CellView::Integer, &v, sizeof v);
}

std::uint64_t RowStore::storeCell(const CellView &v)
{
    if (v.type == CellView::Integer)
        return storeInteger(v.integer());
    return store(v.type, v.bytes.data(), v.bytes.size());
}

std::uint64_t RowStore::storeValue(sqlite3_stmt *st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        return storeInteger(sqlite3_column_int64(st, column));
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, column);
        return store(CellView::Real, &v, sizeof v);
    }
    case SQLITE_TEXT: {
        const unsigned char *t = sqlite3_column_text(st, column);
        return store(CellView::Text, t, std::size_t(sqlite3_column_bytes(st, column)));
    }
    case SQLITE_BLOB: {
        const void *b = sqlite3_column_blob(st, column);
        return store(CellView::Blob, b, std::size_t(sqlite3_column_bytes(st, column)));
    }
    default:
        return 0;
    }
}

CellView RowStore::cell(int row, int column) const
{
    const std::uint64_t packed = rowAt(row)[column];
    const std::uint64_t tag = packed & 7;
    if (tag == InlineInteger)
        return {CellView::Integer, {}, std::int64_t(packed) >> 3};
    const auto type = CellView::Type(tag);
    if (type == CellView::Null)
        return {};
    const std::uint64_t ref = packed >> 3;
    const char *p = m_chunks[ref >> PositionBits].get() + (ref & 0xffffffffu);
    const std::size_t n = readLength(p);
    return {type, std::string_view(p, n)};
}

std::uint64_t *RowStore::appendRow()
{
    if ((m_rows & (BlockRows - 1)) == 0) {
        // Zeroed: a new row is all NULLs until it is filled.
        m_blocks.emplace_back(new std::uint64_t[std::size_t(BlockRows) * std::size_t(m_columns)]());
    }
    return rowAt(m_rows++);
}

void RowStore::appendFrom(sqlite3_stmt *st)
{
    std::uint64_t *row = appendRow();
    for (int c = 0; c < m_columns; ++c)
        row[c] = storeValue(st, c);
}

void RowStore::insertBlank(int row)
{
    const std::size_t rowBytes = std::size_t(m_columns) * sizeof(std::uint64_t);
    appendRow();
    // Every row from `row` on moves up by one, block by block from the last:
    // within a block by one memmove, and the last row of the block below
    // into the first row of this one.
    const int last = m_rows - 1;
    for (int b = last >> BlockBits; b >= (row >> BlockBits); --b) {
        const int base = b << BlockBits;
        const int top = std::min(last, base + BlockRows - 1);
        const int lowest = std::max(row + 1, base + 1); // lowest destination inside the block
        if (top >= lowest)
            std::memmove(rowAt(lowest), rowAt(lowest - 1), std::size_t(top - lowest + 1) * rowBytes);
        if (base > row)
            std::memcpy(rowAt(base), rowAt(base - 1), rowBytes);
    }
    std::memset(rowAt(row), 0, rowBytes);
}

void RowStore::assignFrom(int row, sqlite3_stmt *st, const std::vector<int> &statementColumnOf)
{
    std::uint64_t *cells = rowAt(row);
    for (int c = 0; c < m_columns; ++c) {
        const int from = statementColumnOf[std::size_t(c)];
        if (from >= 0)
            cells[c] = storeValue(st, from);
    }
}

void RowStore::remove(int row)
{
    const std::size_t rowBytes = std::size_t(m_columns) * sizeof(std::uint64_t);
    // Every row after `row` moves down by one, block by block from the
    // first: within a block by one memmove, and the first row of the block
    // above into the last row of this one.
    const int lastDestination = m_rows - 2;
    for (int b = row >> BlockBits; b <= (lastDestination >> BlockBits) && lastDestination >= row; ++b) {
        const int base = b << BlockBits;
        const int first = std::max(row, base);
        const int end = std::min(lastDestination, base + BlockRows - 1);
        const int inside = std::min(end, base + BlockRows - 2); // destinations whose source is in this block
        if (inside >= first)
            std::memmove(rowAt(first), rowAt(first + 1), std::size_t(inside - first + 1) * rowBytes);
        if (end == base + BlockRows - 1)
            std::memcpy(rowAt(end), rowAt(end + 1), rowBytes);
    }
    --m_rows;
    if ((m_rows & (BlockRows - 1)) == 0)
        m_blocks.pop_back();
    else
        std::memset(rowAt(m_rows), 0, rowBytes); // the spare row reads as NULLs again
}

void RowStore::copyRow(int row, const RowStore &from, int fromRow, const std::vector<bool> &columns)
{
    std::uint64_t *cells = rowAt(row);
    for (int c = 0; c < m_columns; ++c) {
        if (!columns[std::size_t(c)])
            continue;
        cells[c] = storeCell(from.cell(fromRow, c));
    }
}

std::optional<std::int64_t> CellView::amountUnits() const
{
    switch (type) {
    case Integer: return Money::fromInteger(integer());
    case Real: return Money::fromDouble(real());
    case Text: return Money::parseLenient(bytes);
    case Null:
    case Blob: break;
    }
    return std::nullopt;
}
