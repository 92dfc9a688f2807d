#pragma once

#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

// One stored value as SQLite gave it: its storage class and its bytes (the
// UTF-8 of a text, the 8 raw bytes of a real, a blob's bytes). An integer is
// read with integer(); its bytes are the 8 raw bytes only when it was too
// wide to be kept in the cell's reference (beyond 2^60), otherwise empty.
struct CellView {
    enum Type : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };
    Type type = Null;
    std::string_view bytes;
    std::int64_t number = 0; // an integer kept in the reference itself

    bool isNull() const { return type == Null; }
    std::int64_t integer() const;
    double real() const;
    // As Qt sees it: an invalid QVariant for NULL, qlonglong, double, QString or QByteArray.
    QVariant toVariant() const;
    // The units of money of an amount stored here, as Money::unitsOf() reads
    // it, without making a QVariant (the grid reads a million of them).
    std::optional<std::int64_t> amountUnits() const;
};

// A compact, static copy of the rows of a result: one 8-byte reference per
// cell into a chunked byte arena, no object per row or per cell. An integer
// of up to 61 bits (every key, most stored numbers) is kept in the reference
// itself. The references are in blocks of a fixed number of rows, so a
// million rows grow without reallocating and copying what was read, and
// never hold more than one block of spare room. Rows can be inserted,
// replaced and removed at any position; the bytes of replaced or removed
// values stay in the arena until clear().
class RowStore {
public:
    explicit RowStore(int columns = 0);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_columns ? m_rows : 0; }

    void reset(int columns);
    void clear() { reset(m_columns); }

    CellView cell(int row, int column) const;

    // Appends the current row of a stepped statement.
    void appendFrom(sqlite3_stmt *statement);
    // Inserts a row of NULLs before `row`.
    void insertBlank(int row);
    // Replaces row `row` with the columns of a stepped statement, in order.
    void assignFrom(int row, sqlite3_stmt *statement, const std::vector<int> &statementColumnOf);
    void remove(int row);
    // Copies the columns marked in `columns` of another store's row into `row`.
    void copyRow(int row, const RowStore &from, int fromRow, const std::vector<bool> &columns);


private:
    static constexpr int BlockBits = 12; // 4096 rows a block
    static constexpr int BlockRows = 1 << BlockBits;

    std::uint64_t *rowAt(int row) const
    {
        return m_blocks[std::size_t(row >> BlockBits)].get() + std::size_t(row & (BlockRows - 1)) * std::size_t(m_columns);
    }
    std::uint64_t *appendRow();
    std::uint64_t store(CellView::Type type, const void *data, std::size_t size);
    std::uint64_t storeInteger(std::int64_t value);
    std::uint64_t storeCell(const CellView &value);
    std::uint64_t storeValue(sqlite3_stmt *statement, int column);

    int m_columns = 0;
    int m_rows = 0;
    // (offset << 3) | type, or (value << 3) | InlineInteger; row by row
    std::vector<std::unique_ptr<std::uint64_t[]>> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::size_t> m_chunkSize;
    std::size_t m_used = 0; // bytes used in the last chunk
};
