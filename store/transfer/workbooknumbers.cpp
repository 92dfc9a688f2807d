/*
 * Swaps the stored values of listed cells in a finished workbook by streaming its first worksheet
 * through a Rewriter into a temporary file, then putting that file in the worksheet's place in the
 * zip archive. The Rewriter walks the sheet's cells and the caller's list side by side, in one
 * pass, which is why both must be in the same order. The workbook itself changes only when
 * zip_close() succeeds at the end. shortest() stands apart and turns a double into decimal text.
 */
#include "workbooknumbers.h"

#include "transfererror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <charconv>
#include <zip.h>

namespace WorkbookNumbers {

namespace {

// libxlsxwriter puts the first worksheet here.
constexpr char SheetPart[] = "xl/worksheets/sheet1.xml";
constexpr char CellStart[] = "<c r=\"";
// Less one for the terminating null, which leaves six characters.
constexpr qsizetype CellStartSize = sizeof CellStart - 1;

TransferError cannotRewrite(const QString &shownPath, const QString &detail)
{
    return TransferError(Message{MessageId::ExportFileNotWritable, {QDir::toNativeSeparators(shownPath)}}, detail);
}

// Gives up the archive when setTexts() throws: zip_discard() drops pending changes, so the
// workbook stays as it was.
struct Archive {
    zip_t *zip = nullptr;
    ~Archive()
    {
        if (zip)
            zip_discard(zip);
    }
};

// "AB12" as (row 11, column 27).
bool reference(QByteArrayView ref, unsigned &row, unsigned &column)
{
    qsizetype i = 0;
    // Letters count as base 26 digits from 1 to 26: "AB" gives 1, then 1 * 26 + 2 = 28, and so
    // column 27 from 0.
    unsigned c = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
        c = c * 26 + unsigned(ref[i] - 'A' + 1);
    unsigned r = 0;
    const qsizetype digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i)
        r = r * 10 + unsigned(ref[i] - '0');
    // Refuses a reference without letters or digits, row 0, and anything after the digits.
    if (c == 0 || r == 0 || i == digits || i != ref.size())
        return false;
    row = r - 1;
    column = c - 1;
    return true;
}

bool before(const Cell &cell, unsigned row, unsigned column)
{
    return cell.row < row || (cell.row == row && cell.column < column);
}

// Copies the worksheet's XML from `in` to `out`, the listed cells' values
// replaced. The XML holds "<c r=" only as the start of a cell: a text's
// '<' is written as "&lt;".
class Rewriter {
public:
    // Keeps references only, so the list and the device must outlive the Rewriter.
    Rewriter(const std::vector<Cell> &cells, QIODevice &out) : m_cells(cells), m_out(out) {}

    // Adds the chunk to what was held back, writes all that is settled and keeps the rest for the
    // next call. The final call must pass `last`, or the held tail is never written.
    bool feed(const QByteArray &chunk, bool last)
    {
        m_pending += chunk;
        qsizetype pos = 0;
        while (true) {
            // Every listed cell is done, so the rest is copied without a search.
            if (m_next >= m_cells.size()) {
                pos = write(pos, m_pending.size());
                break;
            }
            const qsizetype start = m_pending.indexOf(CellStart, pos);
            if (start < 0) {
                // Holds back the last six bytes, since a cell's start may be split between chunks,
                // "<c r" ending one and "=" opening the next.
                const qsizetype keep = last ? 0 : std::min<qsizetype>(CellStartSize, m_pending.size() - pos);
                pos = write(pos, m_pending.size() - keep);
                break;
            }
            const qsizetype tagEnd = m_pending.indexOf('>', start);
            // A cell such as <c r="A1" s="1"/> has no </c>. Looking for one would run on into the
            // next cell and take both for one.
            const bool empty = tagEnd > 0 && m_pending.at(tagEnd - 1) == '/';
            const qsizetype close = tagEnd < 0 ? -1 : empty ? tagEnd + 1 : m_pending.indexOf("</c>", tagEnd);
            if (close < 0) {
                pos = write(pos, start); // the rest of the cell comes with the next chunk
                break;
            }
            const qsizetype end = empty ? close : close + 4;
            pos = write(pos, start);
            QByteArray cell = m_pending.mid(start, end - start);
            const qsizetype refEnd = cell.indexOf('"', CellStartSize);
            unsigned row = 0, column = 0;
            if (refEnd > 0
                && reference(QByteArrayView(cell).sliced(CellStartSize, refEnd - CellStartSize), row, column)) {
                // Passes over listed cells that the sheet does not have; otherwise the first of
                // them would block all that follow.
                while (m_next < m_cells.size() && before(m_cells[m_next], row, column))
                    ++m_next;
                if (m_next < m_cells.size() && m_cells[m_next].row == row && m_cells[m_next].column == column) {
                    const qsizetype v = cell.indexOf("<v>");
                    const qsizetype vEnd = cell.indexOf("</v>", v);
                    // Only the text between the tags is replaced, so <v>0.07000000000000001</v>
                    // becomes <v>0.07</v> and a formula beside it stays. A cell without a value is
                    // copied as it is.
                    if (v >= 0 && vEnd > v)
                        cell.replace(v + 3, vEnd - v - 3, m_cells[m_next].text);
                    ++m_next;
                }
            }
            if (m_out.write(cell) != cell.size())
                return false;
            pos = end;
        }
        m_pending.remove(0, pos);
        return !m_failed;
    }

private:
    qsizetype write(qsizetype from, qsizetype to)
    {
        if (to > from && m_out.write(m_pending.constData() + from, to - from) != to - from)
            m_failed = true;
        // The position moves on even after a failed write, so the loop in feed() still ends;
        // feed() reports the failure through m_failed.
        return std::max(from, to);
    }

    const std::vector<Cell> &m_cells;
    QIODevice &m_out;
    QByteArray m_pending;
    std::size_t m_next = 0;
    bool m_failed = false;
};

} // namespace

void setTexts(const QString &file, const std::vector<Cell> &cells, const QString &shownPath)
{
    // With nothing to replace, the file is not even opened.
    if (cells.empty())
        return;
    int error = 0;
    Archive archive;
    archive.zip = zip_open(QFile::encodeName(file).constData(), 0, &error);
    if (!archive.zip) {
        // A failed zip_open() leaves no archive to ask, so the text has to come from the error
        // code. It is copied before zip_error_fini() frees it.
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString detail = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw cannotRewrite(shownPath, detail);
    }
    const zip_int64_t index = zip_name_locate(archive.zip, SheetPart, 0);
    if (index < 0)
        throw cannotRewrite(shownPath, QStringLiteral("%1: not in the workbook").arg(QLatin1String(SheetPart)));

    // Must live until zip_close(), which is when libzip reads the new worksheet from it. Its
    // destructor then removes the file.
    QTemporaryFile sheet(QFileInfo(file).absoluteDir().filePath(QStringLiteral(".ledgora-sheet-XXXXXX.xml")));
    if (!sheet.open())
        throw cannotRewrite(shownPath, sheet.errorString());
    {
        zip_file_t *in = zip_fopen_index(archive.zip, zip_uint64_t(index), 0);
        if (!in)
            throw cannotRewrite(shownPath, QString::fromUtf8(zip_strerror(archive.zip)));
        Rewriter rewriter(cells, sheet);
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        bool ok = true;
        QString detail;
        while (ok) {
            const zip_int64_t got = zip_fread(in, chunk.data(), zip_uint64_t(chunk.size()));
            if (got < 0) {
                detail = QString::fromUtf8(zip_file_strerror(in));
                ok = false;
                break;
            }
            // A read of zero bytes is the end of the worksheet and is still fed, as the last
            // chunk, so that the Rewriter writes out its tail.
            ok = rewriter.feed(chunk.left(qsizetype(got)), got == 0);
            if (!ok)
                detail = sheet.errorString();
            if (got == 0)
                break;
        }
        zip_fclose(in);
        // libzip opens the temporary file by name, so bytes still in Qt's buffer would be missing
        // from the worksheet without the flush.
        if (!ok || !sheet.flush())
            throw cannotRewrite(shownPath, detail.isEmpty() ? sheet.errorString() : detail);
    }
    zip_source_t *source = zip_source_file(archive.zip, QFile::encodeName(sheet.fileName()).constData(), 0, -1);
    // On success the archive owns `source`; it is freed here only when the replacement failed.
    if (!source || zip_file_replace(archive.zip, zip_uint64_t(index), source, ZIP_FL_ENC_UTF_8) != 0) {
        if (source)
            zip_source_free(source);
        throw cannotRewrite(shownPath, QString::fromUtf8(zip_strerror(archive.zip)));
    }
    // zip_close() writes the whole archive anew beside it and renames it.
    if (zip_close(archive.zip) != 0)
        throw cannotRewrite(shownPath, QString::fromUtf8(zip_strerror(archive.zip)));
    // A successful zip_close() has freed the archive, and Archive must not discard it again.
    archive.zip = nullptr;
}

QByteArray shortest(double value)
{
    char buf[32];
    // Without a precision, to_chars() gives the shortest text that reads back as the same double.
    // It writes no terminating null, so the length comes from `end`.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? QByteArray(buf, end - buf) : QByteArray::number(value, 'g', 17);
}

} // namespace WorkbookNumbers
