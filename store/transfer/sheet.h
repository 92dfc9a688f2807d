#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class SheetRow;

// The cells of a CSV file or a worksheet that hold text, row by row.
//
// A sheet keeps only what is there: a row none of whose cells holds more
// than blanks is not kept at all, and a kept row holds only its cells with
// text, each with its column. Its memory follows the cells a file holds,
// never the places they claim: a cell in the last column of a worksheet or
// a row numbered in the hundred thousands costs what a cell in A1 costs.
// Each row knows its line in the file, counting from 1: for CSV text the
// record (libcsv leaves empty lines out), for a worksheet the row's number.
//
// The texts are kept as UTF-8, one after another in one block. A sheet is
// made once by a SheetBuilder and never changed after; copies of a sheet
// and of its rows share the same cells, and a row stays readable after its
// sheet is gone.
//
// A workbook's number cells are noted as numbers: a date may be written as
// a number there (the workbook's day number), while a text of digits
// ("00000", "01234", a CSV's "45356") is never a day. Every cell of a CSV
// is a text.
class Sheet {
public:
    // The most a sheet holds. A statement of 100 MB has about 830,000 rows,
    // 9 million cells and 120 MB of text; a file that needs more is no
    // household statement and is refused before it can take the memory.
    static constexpr int MaxColumns = 16384;                        // A to XFD, a worksheet's columns
    static constexpr std::int64_t MaxRows = 1048576;                // rows with text, a worksheet's rows
    static constexpr std::int64_t MaxCells = 16 * 1024 * 1024;      // cells with text
    static constexpr std::int64_t MaxTextBytes = 256 * 1024 * 1024; // their UTF-8

    Sheet();

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    SheetRow operator[](std::size_t row) const;
    SheetRow front() const;
    SheetRow back() const;
    // The number of cells and the bytes of text the sheet holds.
    std::int64_t cellCount() const;
    std::int64_t textBytes() const;

    struct Data;

private:
    friend class SheetBuilder;
    friend class SheetRow;
    explicit Sheet(std::shared_ptr<const Data> data) : d(std::move(data)) {}
    std::shared_ptr<const Data> d;
};

// One row of a sheet, with the cells of it that hold text.
class SheetRow {
public:
    // A row of no cells, on line 0.
    SheetRow();

    // Its line in the file, counting from 1.
    int line() const;
    // The cells it holds, and one past the last column that holds one (0 for none).
    int count() const;
    int width() const;
    // The text of a column, as read; empty when the column holds none.
    QString at(int column) const;
    // The i-th cell it holds, in the order of the columns.
    int columnAt(int i) const;
    QString textAt(int i) const;
    // Whether the cell of a column was a workbook's number (false when the
    // column holds none).
    bool isNumber(int column) const;
    // The row as a list of width() texts, the columns without one empty.
    QStringList toList() const;
    // The texts it holds, in the order of the columns, with `separator` between them.
    QString join(QChar separator) const;

private:
    friend class Sheet;
    SheetRow(std::shared_ptr<const Sheet::Data> data, std::size_t index) : d(std::move(data)), m_index(index) {}
    std::shared_ptr<const Sheet::Data> d;
    std::size_t m_index = 0;
};

inline QString cellAt(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}

inline QString cellAt(const SheetRow &row, int column) { return row.at(column); }

// Makes a sheet, a row at a time: the row's start with its line, its cells
// as the reader meets them, then its end. Cells of blanks only are left
// out, and so are rows left without a cell. Within a row the cells may come
// in any order of their columns; a column given twice keeps its last text.
//
// The builder refuses what a sheet may not hold (Sheet's limits): the call
// that would go beyond them returns false and keeps nothing, and refusal()
// tells the user why. Nothing here throws but std::bad_alloc, so that the
// builder may be fed from a C library's callbacks.
class SheetBuilder {
public:
    SheetBuilder();
    ~SheetBuilder();
    SheetBuilder(const SheetBuilder &) = delete;
    SheetBuilder &operator=(const SheetBuilder &) = delete;

    // Starts a row on `line` (1 to INT_MAX); a row being built ends first.
    bool beginRow(std::int64_t line);
    // Adds a cell of UTF-8 text (counting columns from 0) to the row being
    // built, or to a row on the line after the last when none is. A column
    // beyond the last (Sheet::MaxColumns) is refused unless the text is blank.
    // `number`: the cell was a workbook's number.
    bool addCell(std::int64_t column, const char *utf8, std::size_t size, bool number = false);
    bool addCell(std::int64_t column, const QString &text, bool number = false);
    // Ends the row being built, if any; it is kept when it holds a cell.
    void endRow();
    // Whether a row is being built, and the line of the last row begun (0 before the first).
    bool inRow() const { return m_inRow; }
    std::int64_t line() const { return m_line; }

    // Why the builder refused, as a sentence for the user; nothing before it has.
    std::optional<QString> refusal() const { return m_refusal; }
    bool refused() const { return m_refusal.has_value(); }

    // The sheet built so far, a row being built ended first. The builder
    // is empty after.
    Sheet finish();

private:
    bool refuse(const QString &why);

    std::shared_ptr<Sheet::Data> d;
    bool m_inRow = false;
    std::int64_t m_line = 0;
    qsizetype m_rowStart = 0; // the first cell of the row being built
    int m_lastColumn = -1;    // the column of its last cell
    bool m_rowSorted = true;  // its cells came in the order of their columns
    std::optional<QString> m_refusal;
};
