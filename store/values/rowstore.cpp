#include "rowstore.h"

#include "money.h"
#include "storedvalue.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>

namespace {

// An arena reference: chunk index in the high 10 bits, position in the low
// 22 (a chunk is 4 MiB; a record too large for one has a chunk of its own and
// starts at its position 0). Chunk 1023 is never made, so that no record has
// BlankRow's reference: a store holds up to about 4 GiB of records.
constexpr int PositionBits = 22;
constexpr std::size_t ChunkSize = std::size_t(1) << PositionBits;
constexpr std::size_t MaxChunks = (std::size_t(1) << (32 - PositionBits)) - 1;
// The reference of a row of NULLs, which has no record.
constexpr std::uint32_t BlankRow = ~std::uint32_t(0);

// A cell's header byte: the storage class in the low 3 bits; above them the
// number of bytes of an integer (0 to 8), or the length of a text or blob
// up to 30, or 31 when a length (LEB128) follows.
constexpr int LongLength = 31;
// A text stored before and kept by its number: the header's storage class,
// then the number in two bytes (little-endian).
constexpr unsigned SharedText = 5;
// Texts of these lengths are shared: long enough that a number is shorter,
// short enough to be a date, an item or a remark that is often made.
constexpr std::size_t SharedMin = 4;
constexpr std::size_t SharedMax = 24;
// Numbers are two bytes; each column has its own.
constexpr std::size_t SharedLimit = 1 << 16;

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

// The fewest bytes from which sign extension gives the integer back: none
// for 0, else its significant bits and a sign bit, rounded up to bytes.
int integerBytes(std::uint64_t bits)
{
    const auto v = std::int64_t(bits);
    if (v == 0)
        return 0;
    return (64 - __builtin_clrsbll(v) + 7) / 8;
}

} // namespace

// Reads the cell of `column` at `p` and moves `p` past it.
CellView RowStore::readCell(const char *&p, int column) const
{
    const auto header = static_cast<unsigned char>(*p++);
    CellView c;
    if ((header & 7) == SharedText) {
        std::uint16_t n;
        std::memcpy(&n, p, sizeof n);
        p += sizeof n;
        c.type = CellView::Text;
        c.bytes = m_shared[std::size_t(column)].texts[n];
        return c;
    }
    c.type = CellView::Type(header & 7);
    const int size = header >> 3;
    switch (c.type) {
    case CellView::Null: break;
    case CellView::Integer: {
        std::uint64_t u = 0;
        std::memcpy(&u, p, std::size_t(size)); // little-endian
        p += size;
        if (size > 0 && size < 8) {
            const int shift = 64 - 8 * size;
            u = std::uint64_t(std::int64_t(u << shift) >> shift);
        }
        c.bits = u;
        break;
    }
    case CellView::Real:
        std::memcpy(&c.bits, p, sizeof c.bits);
        p += sizeof c.bits;
        break;
    case CellView::Text:
    case CellView::Blob: {
        const std::size_t n = size == LongLength ? readLength(p) : std::size_t(size);
        c.bytes = std::string_view(p, n);
        p += n;
        break;
    }
    }
    return c;
}

namespace {

// The cells of the current row of a stepped statement, the texts and blobs
// pointing into SQLite's memory until the next step. The connection is used
// on one thread only, where reading the statement's values directly is safe
// and costs a fraction of the sqlite3_column_*() calls.
CellView columnCell(sqlite3_stmt *st, int column)
{
    sqlite3_value *v = sqlite3_column_value(st, column);
    CellView c;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        c.type = CellView::Integer;
        c.bits = std::uint64_t(sqlite3_value_int64(v));
        break;
    case SQLITE_FLOAT: {
        c.type = CellView::Real;
        const double d = sqlite3_value_double(v);
        std::memcpy(&c.bits, &d, sizeof d);
        break;
    }
    case SQLITE_TEXT: {
        c.type = CellView::Text;
        const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        c.bytes = std::string_view(t ? t : "", std::size_t(sqlite3_value_bytes(v)));
        break;
    }
    case SQLITE_BLOB: {
        c.type = CellView::Blob;
        const auto *b = static_cast<const char *>(sqlite3_value_blob(v));
        c.bytes = std::string_view(b ? b : "", std::size_t(sqlite3_value_bytes(v)));
        break;
    }
    default: break;
    }
    return c;
}

// Room for the cells of a row on the stack; a wider result takes the heap.
// The room on the stack is left unset: every cell is written before it is
// read, and setting sixteen cells per row read in costs more than reading
// the row.
class CellBuffer {
public:
    explicit CellBuffer(int n)
    {
        if (n > int(std::size(m_small))) {
            m_large.resize(std::size_t(n));
            m_cells = m_large.data();
        }
    }
    CellView &operator[](int i) { return m_cells[i]; }
    const CellView *data() const { return m_cells; }

private:
    static_assert(std::is_trivially_copyable_v<CellView> && std::is_trivially_destructible_v<CellView>);
    union {
        CellView m_small[16];
    };
    std::vector<CellView> m_large;
    CellView *m_cells = m_small;
};

static_assert(std::endian::native == std::endian::little, "records keep integers little-endian");

} // namespace

std::int64_t CellView::integer() const { return type == Integer ? std::int64_t(bits) : 0; }

double CellView::real() const
{
    double v = 0;
    if (type == Real)
        std::memcpy(&v, &bits, sizeof v);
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
    m_rows.release();
    m_chunks.clear();
    m_chunkSize.clear();
    m_used = 0;
    std::vector<SharedColumn>(std::size_t(std::max(columns, 0))).swap(m_shared);
}

namespace {

// A hash of a short text (SharedMin to SharedMax bytes) from a few loads
// that overlap to cover it: its first and last eight (or four) bytes, and
// the middle eight of a longer one. A general string hash costs several times
// as much, on every cell.
std::uint64_t shortHash(std::string_view text)
{
    static_assert(SharedMin >= 4 && SharedMax <= 32 && SharedMax <= RowStore::SlotTextSize);
    const char *p = text.data();
    const std::size_t n = text.size();
    auto load8 = [](const char *q) {
        std::uint64_t w;
        std::memcpy(&w, q, sizeof w);
        return w;
    };
    auto load4 = [](const char *q) {
        std::uint32_t w;
        std::memcpy(&w, q, sizeof w);
        return std::uint64_t(w);
    };
    std::uint64_t a, b, c = 0;
    if (n >= 8) {
        a = load8(p);
        b = load8(p + n - 8);
        if (n > 16)
            c = load8(p + n / 2 - 4);
    } else {
        a = load4(p);
        b = load4(p + n - 4);
    }
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (a * K) ^ std::rotl(b * 0xC2B2AE3D27D4EB4Full, 31) ^ (c + n) * 0x165667B19E3779F9ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

} // namespace

namespace {

// Whether two texts of the same short length hold the same bytes, from the
// same overlapping loads as shortHash().
bool sameShort(const char *a, const char *b, std::size_t n)
{
    auto differ8 = [&](std::size_t at) {
        std::uint64_t x, y;
        std::memcpy(&x, a + at, sizeof x);
        std::memcpy(&y, b + at, sizeof y);
        return x ^ y;
    };
    if (n < 8) {
        std::uint32_t x0, y0, x1, y1;
        std::memcpy(&x0, a, 4);
        std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + n - 4, 4);
        std::memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    std::uint64_t d = differ8(0) | differ8(n - 8);
    if (n > 16)
        d |= differ8(8) | differ8(n - 16);
    return d == 0;
}

} // namespace

int RowStore::sharedText(std::string_view text, int column)
{
    // A closed column is not looked up at all: its texts seldom repeat.
    SharedColumn &shared = m_shared[std::size_t(column)];
    if (text.size() < SharedMin || text.size() > SharedMax || shared.closed())
        return -1;
    const std::uint64_t hash = shortHash(text);
    const auto tag = std::uint32_t(hash >> 32);
    SharedSlot &recent = shared.recent[std::size_t(hash) % shared.recent.size()];
    if (recent.tag == tag && recent.size == text.size() && sameShort(recent.text, text.data(), text.size())) {
        ++shared.hits;
        return recent.number;
    }
    if (2 * (shared.texts.size() + 1) > shared.table.size()) {
        // Grown before the look-up, so that a miss's slot stays where share() puts the text.
        std::vector<SharedSlot> old(std::max<std::size_t>(64, 2 * shared.table.size()));
        old.swap(shared.table);
        const std::size_t mask = shared.table.size() - 1;
        for (const SharedSlot &s : old) {
            if (s.size == 0)
                continue;
            std::size_t slot = std::size_t(shortHash(std::string_view(s.text, s.size))) & mask;
            while (shared.table[slot].size != 0)
                slot = (slot + 1) & mask;
            shared.table[slot] = s;
        }
    }
    const std::size_t mask = shared.table.size() - 1;
    for (std::size_t slot = std::size_t(hash) & mask;; slot = (slot + 1) & mask) {
        const SharedSlot &s = shared.table[slot];
        if (s.size == 0) {
            m_missSlot = slot;
            m_missHash = hash;
            return -1;
        }
        if (s.tag == tag && s.size == text.size() && sameShort(s.text, text.data(), text.size())) {
            ++shared.hits;
            recent = s;
            return s.number;
        }
    }
}

void RowStore::share(std::string_view kept, int column)
{
    // Only straight after sharedText() missed it: a text it did not look up
    // (too long, too short, a closed column) has no slot waiting.
    SharedColumn &shared = m_shared[std::size_t(column)];
    if (kept.size() < SharedMin || kept.size() > SharedMax || shared.closed() || shared.texts.size() >= SharedLimit)
        return;
    SharedSlot &s = shared.table[m_missSlot];
    s.tag = std::uint32_t(m_missHash >> 32);
    s.number = std::uint16_t(shared.texts.size());
    s.size = std::uint8_t(kept.size());
    std::memcpy(s.text, kept.data(), kept.size());
    shared.recent[std::size_t(m_missHash) % shared.recent.size()] = s;
    shared.texts.push_back(kept);
}

namespace {

// Chunks are aligned to the system's huge pages, and those of a store past
// its first chunk (a list of many rows being read in) ask for them: a
// million rows then fault in tens of pages rather than ten thousand. A
// small store stays on ordinary pages, so that it takes only the memory it
// uses.
constexpr std::size_t HugePage = std::size_t(2) << 20;

char *newChunk(std::size_t size, bool huge)
{
    void *p = ::operator new(size, std::align_val_t(HugePage));
    if (huge && size % HugePage == 0)
        ::madvise(p, size, MADV_HUGEPAGE); // advice only: without it, ordinary pages
    return static_cast<char *>(p);
}

} // namespace

void RowStore::releaseSpare()
{
    if (m_chunks.size() < 2 || m_chunkSize.back() != ChunkSize)
        return; // the first chunk is on ordinary pages; a record of its own fills its chunk
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(m_chunks.back().get());
    const std::uintptr_t from = (start + m_used + page - 1) / page * page;
    const std::uintptr_t end = start + ChunkSize;
    if (from < end)
        ::madvise(reinterpret_cast<void *>(from), end - from, MADV_DONTNEED); // advice: nothing lost if refused
}

void RowStore::ChunkFree::operator()(char *p) const { ::operator delete(p, std::align_val_t(HugePage)); }

std::uint32_t RowStore::store(const CellView *cells)
{
    std::size_t need = 0;
    for (int c = 0; c < m_columns; ++c)
        need += 1 + 10 + cells[c].bytes.size();
    // A chunk larger than ChunkSize holds its one record only: a position
    // past ChunkSize has no place in a reference.
    if (m_chunks.empty() || m_used + need > m_chunkSize.back() || m_chunkSize.back() > ChunkSize) {
        if (m_chunks.size() >= MaxChunks)
            throw std::bad_alloc();
        const std::size_t chunk = need > ChunkSize / 4 ? need : ChunkSize;
        m_chunks.emplace_back(newChunk(chunk, !m_chunks.empty()));
        m_chunkSize.push_back(chunk);
        m_used = 0;
    }
    const std::size_t start = m_used;
    char *p = m_chunks.back().get() + m_used;
    for (int c = 0; c < m_columns; ++c) {
        const CellView &v = cells[c];
        switch (v.type) {
        case CellView::Null: *p++ = 0; break;
        case CellView::Integer: {
            const int n = integerBytes(v.bits);
            *p++ = char(CellView::Integer | (n << 3));
            std::memcpy(p, &v.bits, std::size_t(n)); // little-endian
            p += n;
            break;
        }
        case CellView::Real:
            *p++ = char(CellView::Real);
            std::memcpy(p, &v.bits, sizeof v.bits);
            p += sizeof v.bits;
            break;
        case CellView::Text:
        case CellView::Blob: {
            const std::size_t n = v.bytes.size();
            const int shared = v.type == CellView::Text ? sharedText(v.bytes, c) : -1;
            if (shared >= 0) {
                *p++ = char(SharedText);
                const auto number = std::uint16_t(shared);
                std::memcpy(p, &number, sizeof number);
                p += sizeof number;
                break;
            }
            if (n < std::size_t(LongLength)) {
                *p++ = char(v.type | (n << 3));
            } else {
                *p++ = char(v.type | (LongLength << 3));
                p += writeLength(p, n);
            }
            if (n)
                std::memcpy(p, v.bytes.data(), n);
            // Numbered once its bytes are in place in the arena.
            if (v.type == CellView::Text)
                share(std::string_view(p, n), c);
            p += n;
            break;
        }
        }
    }
    m_used = std::size_t(p - m_chunks.back().get());
    return (std::uint32_t(m_chunks.size() - 1) << PositionBits) | std::uint32_t(start);
}

const char *RowStore::record(int row) const
{
    const std::uint32_t ref = m_rows[std::size_t(row)];
    if (ref == BlankRow)
        return nullptr;
    return m_chunks[ref >> PositionBits].get() + (ref & (ChunkSize - 1));
}

// Moves `p` past the cell there without reading it.
void RowStore::skipCell(const char *&p)
{
    const auto header = static_cast<unsigned char>(*p++);
    const int size = header >> 3;
    switch (header & 7) {
    case SharedText: p += sizeof(std::uint16_t); break;
    case CellView::Integer: p += size; break;
    case CellView::Real: p += sizeof(std::uint64_t); break;
    case CellView::Text:
    case CellView::Blob: p += size == LongLength ? readLength(p) : std::size_t(size); break;
    default: break;
    }
}

void RowStore::cells(int first, int count, int column, CellView *out) const
{
    for (int i = 0; i < count; ++i) {
        const char *p = record(first + i);
        if (!p) {
            out[i] = CellView();
            continue;
        }
        for (int c = 0; c < column; ++c)
            skipCell(p);
        out[i] = readCell(p, column);
    }
}

CellView RowStore::cell(int row, int column) const
{
    CellView c;
    cells(row, 1, column, &c);
    return c;
}

void RowStore::appendFrom(sqlite3_stmt *st)
{
    CellBuffer cells(m_columns);
    for (int c = 0; c < m_columns; ++c)
        cells[c] = columnCell(st, c);
    m_rows.push_back(store(cells.data()));
}

void RowStore::appendRow(const std::vector<CellView> &cells) { m_rows.push_back(store(cells.data())); }

void RowStore::insertBlank(int row) { m_rows.insert(std::size_t(row), BlankRow); }

void RowStore::assignFrom(int row, sqlite3_stmt *st, const std::vector<int> &statementColumnOf)
{
    CellBuffer cells(m_columns);
    const char *p = record(row);
    for (int c = 0; c < m_columns; ++c) {
        const CellView old = p ? readCell(p, c) : CellView();
        const int from = statementColumnOf[std::size_t(c)];
        cells[c] = from >= 0 ? columnCell(st, from) : old;
    }
    m_rows[std::size_t(row)] = store(cells.data());
}

void RowStore::remove(int row) { m_rows.erase(std::size_t(row)); }

void RowStore::copyRow(int row, const RowStore &from, int fromRow, const std::vector<bool> &columns)
{
    CellBuffer cells(m_columns);
    const char *p = record(row);
    const char *q = from.record(fromRow);
    for (int c = 0; c < m_columns; ++c) {
        const CellView own = p ? readCell(p, c) : CellView();
        const CellView other = q && c < from.m_columns ? from.readCell(q, c) : CellView();
        cells[c] = columns[std::size_t(c)] ? other : own;
    }
    m_rows[std::size_t(row)] = store(cells.data());
}

std::optional<std::int64_t> CellView::amountUnits() const { return StoredValue::unitsOf(*this); }
