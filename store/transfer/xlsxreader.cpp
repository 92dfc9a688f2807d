#include "xlsxreader.h"

#include "transfererror.h"

#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace XlsxReader {

namespace {

// A worksheet's last row.
constexpr std::int64_t MaxRow = 1048576;

// Owns the open archive, so that the exceptions thrown while parts are read still release it.
// zip_discard closes without trying to write anything back.
struct Archive {
    zip_t *zip = nullptr;
    ~Archive()
    {
        if (zip)
            zip_discard(zip);
    }
};

TransferError notAWorkbook(const QString &detail)
{
    return TransferError(Message{MessageId::StatementWorkbookUnreadable}, detail);
}

// A workbook part larger than this is not a household statement.
constexpr zip_uint64_t MaxPartBytes = 256ull * 1024 * 1024;

// What the parts read so far tell the caller's progress: their bytes out
// of the sizes the archive gives for them.
struct PartsProgress {
    ReadProgress report;
    qint64 total = 0;
    qint64 done = 0;
    qint64 told = -1;

    bool advance(qint64 bytes)
    {
        done += bytes;
        if (!report || (told >= 0 && done - told < 1024 * 1024 && bytes > 0))
            return true;
        told = done;
        return report(std::min(done, total), total);
    }
};

// One part of the archive as a device that inflates it as the XML reader
// asks, so that no part is ever held whole. It refuses (as a failed read)
// a part that inflates to more than MaxPartBytes, and stops when the
// progress asks it to; check() then tells which.
class PartDevice : public QIODevice {
public:
    PartDevice(zip_file_t *file, QString name, PartsProgress &progress)
        : m_file(file), m_name(std::move(name)), m_progress(progress)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~PartDevice() override { zip_fclose(m_file); }

    bool isSequential() const override { return true; }

    // Throws what stopped the reading, if anything did.
    void check() const
    {
        if (m_cancelled)
            throw ReadCancelled();
        if (!m_failure.isEmpty())
            throw notAWorkbook(m_failure);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancelled || !m_failure.isEmpty())
            return -1;
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (got < 0) {
            m_failure = QStringLiteral("%1: %2").arg(m_name, QString::fromUtf8(zip_file_strerror(m_file)));
            return -1;
        }
        m_read += zip_uint64_t(got);
        if (m_read > MaxPartBytes) {
            m_failure = QStringLiteral("part %1 too large").arg(m_name);
            return -1;
        }
        if (!m_progress.advance(got)) {
            m_cancelled = true;
            return -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
    QString m_name;
    PartsProgress &m_progress;
    zip_uint64_t m_read = 0;
    QString m_failure;
    bool m_cancelled = false;
};

// The size the archive gives for a part, or nothing when it has no such part.
std::optional<zip_uint64_t> partSize(zip_t *zip, const QString &name)
{
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    if (st.size > MaxPartBytes)
        throw notAWorkbook(QStringLiteral("part %1 too large").arg(name));
    return st.size;
}

// One part to read, or nothing when the archive has no such part.
std::unique_ptr<PartDevice> part(zip_t *zip, const QString &name, PartsProgress &progress)
{
    if (!partSize(zip, name))
        return nullptr;
    zip_file_t *f = zip_fopen(zip, name.toUtf8().constData(), 0);
    if (!f)
        throw notAWorkbook(QString::fromUtf8(zip_strerror(zip)));
    return std::make_unique<PartDevice>(f, name, progress);
}

// Throws for a part whose reading stopped or whose XML is not well formed.
void finishPart(const PartDevice &device, const QXmlStreamReader &xml)
{
    device.check();
    if (xml.hasError())
        throw notAWorkbook(xml.errorString());
}

// Resolves a relationship target against the folder of the part that names it.
QString resolve(const QString &base, const QString &target)
{
    // A target with a leading slash counts from the root of the package, and zip entry names carry
    // no such slash.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = base.split(QLatin1Char('/'));
    // Drops the file name and keeps its folder: "xl/workbook.xml" with "worksheets/sheet1.xml"
    // gives "xl/worksheets/sheet1.xml". A ".." beyond the root is ignored.
    parts.removeLast();
    for (const QString &p : target.split(QLatin1Char('/'))) {
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (p != QLatin1String("."))
            parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

// A text as the workbook's strings escape it: "_xHHHH_" is the character
// U+HHHH (a control character, which XML cannot hold), "_x005F_" an
// underscore that would otherwise start such an escape.
QString unescaped(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= '0' && u <= '9'   ? u - '0'
               : u >= 'A' && u <= 'F' ? u - 'A' + 10
               : u >= 'a' && u <= 'f' ? u - 'a' + 10
                                      : -1;
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
            && text.at(i + 6) == QLatin1Char('_')) {
            int code = 0;
            for (qsizetype k = i + 2; k < i + 6 && code >= 0; ++k)
                code = hex(text.at(k)) < 0 ? -1 : code * 16 + hex(text.at(k));
            if (code >= 0 && !QChar::isSurrogate(char32_t(code))) { // half a character is none
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// The text of an <si> or <is>: its <t>, or the runs' <t>s, phonetic runs left out.
QString readRichText(QXmlStreamReader &xml)
{
    const QString end = xml.name().toString();
    QString text;
    int skipDepth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++skipDepth;
            else if (xml.name() == QLatin1String("t") && skipDepth == 0)
                text += unescaped(xml.readElementText());
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --skipDepth;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// The shared strings, kept as one block of UTF-8.
class SharedStrings {
public:
    qsizetype size() const { return m_ends.size(); }
    QString at(qsizetype i) const
    {
        const qsizetype from = i == 0 ? 0 : m_ends[i - 1];
        return QString::fromUtf8(m_text.constData() + from, m_ends[i] - from);
    }
    void append(const QString &text)
    {
        if (m_ends.size() >= Sheet::MaxCells)
            throw TransferError(Message{MessageId::StatementWorkbookTooManyTexts, {QString::number(Sheet::MaxCells)}});
        m_text += text.toUtf8();
        if (m_text.size() > Sheet::MaxTextBytes)
            throw TransferError(
                Message{MessageId::StatementWorkbookTooMuchText, {QString::number(Sheet::MaxTextBytes >> 20)}});
        m_ends.append(std::uint32_t(m_text.size()));
    }

private:
    QByteArray m_text;
    QList<std::uint32_t> m_ends;
};

SharedStrings readSharedStrings(PartDevice &data)
{
    SharedStrings strings;
    QXmlStreamReader xml(&data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings.append(readRichText(xml));
    }
    finishPart(data, xml);
    return strings;
}

// A number cell's text: 15 significant digits, all that a spreadsheet
// keeps, written out in full without an exponent ("0.00005", never "5e-05"
// nor a rounded "0.0001"), so that an amount is read digit by digit as a
// CSV's is, and refused for the same reasons (five decimals, too large).
QString numberText(double v)
{
    const QString g = QString::number(v, 'g', 15);
    const qsizetype e = g.indexOf(QLatin1Char('e'));
    if (e < 0)
        return g;
    const int exponent = g.mid(e + 1).toInt();
    QString digits = g.left(e);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    qsizetype whole = point < 0 ? digits.size() : point; // digits before the point, after the exponent
    if (point >= 0)
        digits.remove(point, 1);
    whole += exponent;
    QString out;
    if (whole <= 0)
        out = QStringLiteral("0.") + QString(-whole, QLatin1Char('0')) + digits;
    else if (whole >= digits.size())
        out = digits + QString(whole - digits.size(), QLatin1Char('0'));
    else
        out = digits.left(whole) + QLatin1Char('.') + digits.mid(whole);
    return negative ? QLatin1Char('-') + out : out;
}

// The zero-based column of a cell reference ("C7" -> 2), or -1.
int columnOf(QStringView ref)
{
    int column = 0;
    int letters = 0;
    for (QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            // The letters count in base 26 without a zero: "AA" is 1 * 26 + 1 = 27, thus index 26.
            // The limit of three letters also keeps the sum small.
            column = column * 26 + (c.unicode() - 'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters ? column - 1 : -1;
}

// The path of the first worksheet, by the workbook and its relationships.
QString firstSheetPath(zip_t *zip, PartsProgress &progress)
{
    const auto workbook = part(zip, QStringLiteral("xl/workbook.xml"), progress);
    const auto rels = part(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), progress);
    if (!workbook || !rels)
        return QStringLiteral("xl/worksheets/sheet1.xml");
    QString relId;
    QXmlStreamReader wb(workbook.get());
    while (!wb.atEnd() && relId.isEmpty()) {
        wb.readNext();
        if (wb.isStartElement() && wb.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute &a : wb.attributes())
                if (a.name() == QLatin1String("id"))
                    relId = a.value().toString();
        }
    }
    workbook->check();
    QXmlStreamReader rx(rels.get());
    while (!rx.atEnd()) {
        rx.readNext();
        if (rx.isStartElement() && rx.name() == QLatin1String("Relationship")
            && rx.attributes().value(QLatin1String("Id")) == relId)
            return resolve(QStringLiteral("xl/workbook.xml"),
                           rx.attributes().value(QLatin1String("Target")).toString());
    }
    rels->check();
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// The number of a row: its r, or the one after the row before it when it
// has none. A worksheet has rows 1 to 1,048,576; a number beyond them is
// damage.
std::int64_t rowNumber(QStringView r, std::int64_t before)
{
    bool ok = true;
    const std::int64_t n = r.isEmpty() ? before + 1 : r.toLongLong(&ok);
    if (!ok || n < 1 || n > MaxRow)
        throw notAWorkbook(QStringLiteral("row number %1 beyond a worksheet's rows")
                               .arg(r.isEmpty() ? QString::number(n) : r.toString()));
    return n;
}

} // namespace

bool looksLikeXlsx(const QByteArray &bytes) { return bytes.startsWith("PK\x03\x04"); }

Sheet read(const QByteArray &bytes, const ReadProgress &progress)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source) {
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw notAWorkbook(detail);
    }
    Archive archive;
    archive.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive.zip) {
        zip_source_free(source);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw notAWorkbook(detail);
    }
    zip_error_fini(&error);

    PartsProgress told{progress};
    const QString sheetPath = firstSheetPath(archive.zip, told);
    const auto sharedSize = partSize(archive.zip, QStringLiteral("xl/sharedStrings.xml"));
    const auto sheetSize = partSize(archive.zip, sheetPath);
    if (!sheetSize)
        throw notAWorkbook(QStringLiteral("no worksheet %1").arg(sheetPath));
    told.total = qint64(sharedSize.value_or(0) + *sheetSize);
    told.done = 0;
    if (!told.advance(0))
        throw ReadCancelled();
    SharedStrings shared;
    if (const auto s = part(archive.zip, QStringLiteral("xl/sharedStrings.xml"), told))
        shared = readSharedStrings(*s);
    const auto sheetData = part(archive.zip, sheetPath, told);

    SheetBuilder builder;
    QXmlStreamReader xml(sheetData.get());
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            // Rows left out of the file are rows without cells: nothing is kept for them.
            builder.beginRow(rowNumber(xml.attributes().value(QLatin1String("r")), builder.line()));
            nextColumn = 0;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            builder.endRow();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attrs = xml.attributes();
            const QString type = attrs.value(QLatin1String("t")).toString();
            int column = columnOf(attrs.value(QLatin1String("r")));
            if (column < 0)
                column = nextColumn;
            QString value;
            bool number = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    if (xml.name() == QLatin1String("v"))
                        value = xml.readElementText();
                    else if (xml.name() == QLatin1String("is"))
                        value = readRichText(xml);
                } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            if (type.isEmpty() || type == QLatin1String("n")) {
                // A number is a double in the file, written by some programs
                // with 17 digits ("28.160000000000000142"); 15 significant
                // digits, all that a spreadsheet keeps, give back the
                // decimal that was meant.
                bool ok = false;
                const double v = value.toDouble(&ok);
                if (ok)
                    value = numberText(v);
                number = ok;
            } else if (type == QLatin1String("str")) {
                value = unescaped(value);
            } else if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.toInt(&ok);
                value = ok && i >= 0 && i < shared.size() ? shared.at(i) : QString();
            }
            if (!builder.addCell(column, value, number))
                throw TransferError(*builder.refusal());
            nextColumn = column + 1;
        }
    }
    finishPart(*sheetData, xml);
    return builder.finish();
}

} // namespace XlsxReader
