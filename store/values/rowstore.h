#pragma once

#include "reallocarray.h"

#include <QVariant>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

// One stored value as SQLite gave it: its storage class, the bytes of a text
// (UTF-8) or a blob, and the value of an integer or the bits of a real.
struct CellView {
    enum Type : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };
    Type type = Null;
    std::string_view bytes; // Text and Blob
    std::uint64_t bits = 0; // Integer: its two's complement; Real: its IEEE 754 bits

    static CellView ofInteger(std::int64_t v) { return {Integer, {}, std::uint64_t(v)}; }
    static CellView ofReal(double v)
    {
        CellView c{Real, {}, 0};
        static_assert(sizeof v == sizeof c.bits);
        std::memcpy(&c.bits, &v, sizeof v);
        return c;
    }

    bool isNull() const { return type == Null; }
    std::int64_t integer() const;
    double real() const;
    // As Qt sees it: an invalid QVariant for NULL, qlonglong, double, QString or QByteArray.
    QVariant toVariant() const;
    // The units of money of an amount stored here, as Money::unitsOf() reads
    // it, without making a QVariant (the grid reads a million of them).
    std::optional<std::int64_t> amountUnits() const;
};

// A compact, static copy of the rows of a result: one 4-byte reference per
// row to its record in a chunked byte arena, no object per row or per cell.
// A record holds the row's cells one after the other, each a header byte
// (storage class, and the length of a short text or of an integer) and its
// bytes; an integer keeps only the bytes its value needs. Reading a cell
// steps over the cells before it in the record: rows are a handful of
// columns. Rows can be inserted, replaced and removed at any position; the
// bytes of replaced or removed rows stay in the arena until clear().
//
// Short texts repeat in a ledger (dates, items): the first time a short text
// is stored it is kept in its record and numbered in its column; a record
// that holds the same text again in that column keeps only its two-byte
// number, which saves about a quarter of the arena on a ledger's rows.
// cell() hands out the same bytes either way. Each column has its own table,
// so that the few dates and items a ledger has stay in the cache while rows
// are read in, whatever the remarks do.
class RowStore {
public:
    // The longest text that is shared: it is kept whole in its column's table.
    static constexpr std::size_t SlotTextSize = 24;

    explicit RowStore(int columns = 0);

    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }

    void reset(int columns);
    void clear() { reset(m_columns); }

    CellView cell(int row, int column) const;
    // The cells of one column for `count` rows from `first`, into `out`, for
    // a caller that reads a column from top to bottom: one call, not one a row.
    void cells(int first, int count, int column, CellView *out) const;

    // Appends the current row of a stepped statement.
    void appendFrom(sqlite3_stmt *statement);
    // Appends a row of these values (columnCount() of them), copied; for
    // values that come from elsewhere than an SQLite statement.
    void appendRow(const std::vector<CellView> &cells);
    // Inserts a row of NULLs before `row`.
    void insertBlank(int row);
    // Replaces row `row` with the columns of a stepped statement, in order;
    // a column whose statement column is -1 keeps its value.
    void assignFrom(int row, sqlite3_stmt *statement, const std::vector<int> &statementColumnOf);
    void remove(int row);
    // Copies the columns marked in `columns` of another store's row into `row`.
    void copyRow(int row, const RowStore &from, int fromRow, const std::vector<bool> &columns);
    // Hands the system back the pages of the last chunk that no record uses
    // yet, once a list is read: a large store's chunks are on huge pages,
    // so its last chunk would keep up to 2 MB resident for nothing. The
    // pages come back, zeroed, when records are added.
    void releaseSpare();

private:
    // Writes a record of m_columns cells and returns its reference.
    std::uint32_t store(const CellView *cells);
    const char *record(int row) const;
    CellView readCell(const char *&p, int column) const;
    static void skipCell(const char *&p);
    // The number of a short text kept before in its column (counted as a
    // repeat), or -1; a miss leaves the place where share() numbers it.
    int sharedText(std::string_view text, int column);
    // Numbers the text just missed by sharedText(), whose bytes are now in
    // the arena, unless its column's texts do not repeat or it has enough.
    void share(std::string_view kept, int column);

    // A text as its column's table keeps it for looking up: its bytes in the
    // slot itself, so that a look-up reads one place in memory.
    struct SharedSlot {
        std::uint32_t tag = 0; // the upper half of the text's hash
        std::uint16_t number = 0;
        std::uint8_t size = 0; // 0: an empty slot
        std::uint8_t unused = 0;
        char text[SlotTextSize] = {};
    };
    // The new texts a column may add before it must show that they repeat.
    static constexpr std::uint32_t SharingTrial = 256;
    struct SharedColumn {
        std::vector<std::string_view> texts; // by number: bytes in the arena
        std::vector<SharedSlot> table;       // open addressing, a power of two
        std::uint32_t hits = 0;              // cells stored by number
        // The texts met lately, by the low bits of their hash: rows come in
        // roughly the order they were entered, so a date or an item met a
        // few rows before is found here, in a few cache lines, without a
        // look into the table.
        std::array<SharedSlot, 64> recent;
        // Past its trial with fewer repeats than texts: adds and looks up no more.
        bool closed() const { return texts.size() >= SharingTrial && hits < texts.size(); }
    };

    int m_columns = 0;
    ReallocArray<std::uint32_t> m_rows; // per row: (chunk << 22) | offset, or BlankRow
    struct ChunkFree {
        void operator()(char *p) const;
    };
    std::vector<std::unique_ptr<char[], ChunkFree>> m_chunks;
    std::vector<std::size_t> m_chunkSize;
    std::size_t m_used = 0;             // bytes used in the last chunk
    std::vector<SharedColumn> m_shared; // per column
    // Where the last miss of sharedText() would go: its slot and hash.
    std::size_t m_missSlot = 0;
    std::uint64_t m_missHash = 0;
};
