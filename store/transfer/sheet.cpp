/*
 * Keeps a table of text in three flat arrays: the UTF-8 of the cells end to end, cell records that
 * point into it, and row records that point to their first cell. SheetBuilder fills the arrays row
 * by row and finish() hands them over as a Sheet, which, like its SheetRows, only reads them.
 * Blank cells and rows without text are not stored, so a row's index says nothing about its line.
 * The first limit exceeded is kept as the refusal and stops further cells.
 */
#include "sheet.h"
#include "store/messages/message.h"

#include <algorithm>
#include <climits>

// A cell is twelve bytes beside its text (the number flag takes a byte of
// what would be padding), a row eight; both grow by
// realloc(), which moves a large block by remapping it rather than copying.
struct Sheet::Data {
    struct Cell {
        std::uint32_t offset; // into text
        std::uint32_t size;
        std::uint16_t column;
        bool number;
    };
    struct Row {
        std::uint32_t line;
        std::uint32_t first; // its first cell; its last is before the next row's first
    };
    // The bytes of a cell displaced by a later one in the same column stay here and still count
    // toward MaxTextBytes.
    QByteArray text;
    QList<Cell> cells;
    QList<Row> rows;

    // With rows starting at cells 0 and 3 and five cells in all, the ends are 3 and 5.
    qsizetype end(std::size_t row) const
    {
        return row + 1 < std::size_t(rows.size()) ? rows[row + 1].first : cells.size();
    }
    QString textOf(const Cell &c) const { return QString::fromUtf8(text.constData() + c.offset, c.size); }
};

namespace {

// One empty table shared by default-made sheets and rows, so that `d` needs no null test.
const std::shared_ptr<const Sheet::Data> &noCells()
{
    static const std::shared_ptr<const Sheet::Data> none = std::make_shared<Sheet::Data>();
    return none;
}

// Blank as QString::trimmed() sees it: nothing but white space.
bool blank(const char *utf8, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        if (c < 0x80)
            return false;
        // White space outside ASCII takes several bytes, so QString judges the rest; all before it
        // was blank.
        return QString::fromUtf8(utf8 + i, qsizetype(size - i)).trimmed().isEmpty();
    }
    return true;
}

} // namespace

Sheet::Sheet() : d(noCells()) {}

std::size_t Sheet::size() const { return std::size_t(d->rows.size()); }

SheetRow Sheet::operator[](std::size_t row) const
{
    Q_ASSERT(row < size());
    return SheetRow(d, row);
}

SheetRow Sheet::front() const { return (*this)[0]; }

// Needs at least one row: on an empty sheet size() - 1 wraps round.
SheetRow Sheet::back() const { return (*this)[size() - 1]; }

std::int64_t Sheet::cellCount() const { return d->cells.size(); }

std::int64_t Sheet::textBytes() const { return d->text.size(); }

SheetRow::SheetRow() : d(noCells()) {}

int SheetRow::line() const { return d->rows.isEmpty() ? 0 : int(d->rows[qsizetype(m_index)].line); }

int SheetRow::count() const { return d->rows.isEmpty() ? 0 : int(d->end(m_index) - d->rows[qsizetype(m_index)].first); }

// Cells are sorted by column, so the last one decides: cells in columns 0 and 4 give a count of 2
// but a width of 5.
int SheetRow::width() const { return count() == 0 ? 0 : columnAt(count() - 1) + 1; }

// `i` counts stored cells, not columns, and must be below count().
int SheetRow::columnAt(int i) const { return d->cells[d->rows[qsizetype(m_index)].first + i].column; }

QString SheetRow::textAt(int i) const { return d->textOf(d->cells[d->rows[qsizetype(m_index)].first + i]); }

namespace {

// The cell of a column in a row, or null.
const Sheet::Data::Cell *cellOf(const Sheet::Data &data, std::size_t row, int column)
{
    const Sheet::Data *d = &data;
    if (d->rows.isEmpty() || column < 0)
        return nullptr;
    const auto first = d->cells.cbegin() + d->rows[qsizetype(row)].first;
    const auto last = d->cells.cbegin() + d->end(row);
    const auto found =
        std::lower_bound(first, last, column, [](const Sheet::Data::Cell &c, int col) { return c.column < col; });
    // For a column without a cell the search stops at the next higher one, hence the comparison.
    return found != last && found->column == column ? &*found : nullptr;
}

} // namespace

QString SheetRow::at(int column) const
{
    const Sheet::Data::Cell *c = cellOf(*d, m_index, column);
    return c ? d->textOf(*c) : QString();
}

bool SheetRow::isNumber(int column) const
{
    const Sheet::Data::Cell *c = cellOf(*d, m_index, column);
    return c && c->number;
}

QStringList SheetRow::toList() const
{
    QStringList out;
    out.resize(width());
    for (int i = 0; i < count(); ++i)
        out[columnAt(i)] = textAt(i);
    return out;
}

QString SheetRow::join(QChar separator) const
{
    QString out;
    // Gaps between columns add no separator here, whereas toList() keeps them as empty strings.
    for (int i = 0; i < count(); ++i) {
        if (i > 0)
            out += separator;
        out += textAt(i);
    }
    return out;
}

SheetBuilder::SheetBuilder() : d(std::make_shared<Sheet::Data>()) {}

SheetBuilder::~SheetBuilder() = default;

bool SheetBuilder::refuse(const QString &why)
{
    if (!m_refusal)
        m_refusal = why;
    return false;
}

bool SheetBuilder::beginRow(std::int64_t line)
{
    // Closes the row before, so callers may begin rows one after another.
    endRow();
    if (m_refusal)
        return false;
    if (line < 1 || line > INT_MAX)
        return refuse(LedgerMessages::text(MessageId::StatementTooManyLines));
    m_inRow = true;
    m_line = line;
    m_rowStart = d->cells.size();
    m_lastColumn = -1;
    m_rowSorted = true;
    return true;
}

bool SheetBuilder::addCell(std::int64_t column, const char *utf8, std::size_t size, bool number)
{
    if (m_refusal)
        return false;
    // Tested before the limits, so blank cells beyond the last allowed column refuse nothing.
    if (blank(utf8, size))
        return true;
    if (!m_inRow && !beginRow(m_line + 1))
        return false;
    if (column < 0 || column >= Sheet::MaxColumns)
        return refuse(LedgerMessages::text(MessageId::StatementTooManyColumns,
                                           {QString::number(m_line), QString::number(Sheet::MaxColumns)}));
    if (d->cells.size() >= Sheet::MaxCells)
        return refuse(LedgerMessages::text(MessageId::StatementTooManyCells, {QString::number(Sheet::MaxCells)}));
    if (std::int64_t(d->text.size()) + std::int64_t(size) > Sheet::MaxTextBytes)
        return refuse(
            LedgerMessages::text(MessageId::StatementTooMuchText, {QString::number(Sheet::MaxTextBytes >> 20)}));
    // Checked at a row's first stored cell, so rows without text don't use up the limit.
    if (d->cells.size() == m_rowStart && std::int64_t(d->rows.size()) >= Sheet::MaxRows)
        return refuse(LedgerMessages::text(MessageId::StatementTooManyRows, {QString::number(Sheet::MaxRows)}));
    // An equal column also counts as unsorted, which sends repeated columns through the clean-up
    // in endRow().
    if (int(column) <= m_lastColumn)
        m_rowSorted = false;
    m_lastColumn = std::max(m_lastColumn, int(column));
    d->cells.append({std::uint32_t(d->text.size()), std::uint32_t(size), std::uint16_t(column), number});
    d->text.append(utf8, qsizetype(size));
    return true;
}

bool SheetBuilder::addCell(std::int64_t column, const QString &text, bool number)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return !m_refusal;
    const QByteArray utf8 = text.toUtf8();
    return addCell(column, utf8.constData(), std::size_t(utf8.size()), number);
}

void SheetBuilder::endRow()
{
    if (!m_inRow)
        return;
    m_inRow = false;
    // After a refusal the cells of the unfinished row are taken back, so no row is kept in part.
    if (m_refusal || d->cells.size() == m_rowStart) {
        d->cells.resize(m_rowStart);
        return;
    }
    if (!m_rowSorted) {
        // A column given twice keeps the text given last.
        const auto first = d->cells.begin() + m_rowStart;
        // Stability keeps equal columns in the order given: columns 2, 0, 2 with a, b, c become 0
        // b, 2 a, 2 c, and the loop drops a.
        std::stable_sort(first, d->cells.end(),
                         [](const Sheet::Data::Cell &a, const Sheet::Data::Cell &b) { return a.column < b.column; });
        auto out = first;
        for (auto c = first; c != d->cells.end(); ++c) {
            if (c + 1 != d->cells.end() && (c + 1)->column == c->column)
                continue;
            *out++ = *c;
        }
        d->cells.erase(out, d->cells.end());
    }
    d->rows.append({std::uint32_t(m_line), std::uint32_t(m_rowStart)});
}

// The builder starts again with empty data, but a refusal stays in force. The sheet returned after
// one holds the rows completed before it.
Sheet SheetBuilder::finish()
{
    endRow();
    d->text.squeeze();
    d->cells.squeeze();
    d->rows.squeeze();
    Sheet sheet(std::move(d));
    d = std::make_shared<Sheet::Data>();
    m_line = 0;
    m_rowStart = 0;
    return sheet;
}
