#pragma once

#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

// One stored value as SQLite gave it: its storage class and its bytes (the
// UTF-8 of a text, the 8 raw bytes of an integer or a real, a blob's bytes).
struct CellView {
    enum Type : std::uint8_t { Null = 0, Integer = 1, Real = 2, Text = 3, Blob = 4 };
    Type type = Null;
    std::string_view bytes;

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
// cell into a chunked byte arena, no object per row or per cell. Rows can be
// inserted, replaced and removed at any position; the bytes of replaced or
// removed values stay in the arena until clear().
class RowStore {
public:
    explicit RowStore(int columns = 0);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_columns ? int(m_cells.size() / std::size_t(m_columns)) : 0; }

    void reset(int columns);
    void clear() { reset(m_columns); }

    CellView cell(int row, int column) const;

    // Appends the current row of a stepped statement.
    void appendFrom(sqlite3_stmt *statement);
    // Appends a row of these values (columnCount() of them), copied; for
    // values that come from elsewhere than an SQLite statement.
    void appendRow(const std::vector<CellView> &cells);
    // Inserts a row of NULLs before `row`.
    void insertBlank(int row);
    // Replaces row `row` with the columns of a stepped statement, in order.
    void assignFrom(int row, sqlite3_stmt *statement, const std::vector<int> &statementColumnOf);
    void remove(int row);
    // Copies the columns marked in `columns` of another store's row into `row`.
    void copyRow(int row, const RowStore &from, int fromRow, const std::vector<bool> &columns);


private:
    std::uint64_t store(CellView::Type type, const void *data, std::size_t size);
    std::uint64_t storeValue(sqlite3_stmt *statement, int column);

    int m_columns = 0;
    std::vector<std::uint64_t> m_cells; // (offset << 3) | type, row by row
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::size_t> m_chunkSize;
    std::size_t m_used = 0; // bytes used in the last chunk
};
