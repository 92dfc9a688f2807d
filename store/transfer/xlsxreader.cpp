#include "xlsxreader.h"

#include "transfererror.h"

#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

namespace XlsxReader {

namespace {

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
    return TransferError(QStringLiteral("文件不是可以读取的 Excel 工作簿（.xlsx）。请确认文件完整，或另存为 .xlsx 或 CSV 后再试。"),
                         detail);
}

// The bytes of one part, or nothing when the archive has no such part.
std::optional<QByteArray> part(zip_t *zip, const QString &name)
{
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    // A workbook part larger than this is not a household statement.
    if (st.size > 256ull * 1024 * 1024)
        throw notAWorkbook(QStringLiteral("part %1 too large").arg(name));
    zip_file_t *f = zip_fopen(zip, n.constData(), 0);
    if (!f)
        throw notAWorkbook(QString::fromUtf8(zip_strerror(zip)));
    QByteArray data;
    data.resize(qsizetype(st.size));
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (got < 0 || zip_uint64_t(got) != st.size)
        throw notAWorkbook(QStringLiteral("short read of %1").arg(name));
    return data;
}

// Resolves a relationship target against the folder of the part that names it.
QString resolve(const QString &base, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = base.split(QLatin1Char('/'));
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
        return u >= '0' && u <= '9' ? u - '0' : u >= 'A' && u <= 'F' ? u - 'A' + 10 : u >= 'a' && u <= 'f' ? u - 'a' + 10 : -1;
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

QStringList readSharedStrings(const QByteArray &data)
{
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings << readRichText(xml);
    }
    if (xml.hasError())
        throw notAWorkbook(xml.errorString());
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
QString firstSheetPath(zip_t *zip)
{
    const auto workbook = part(zip, QStringLiteral("xl/workbook.xml"));
    const auto rels = part(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!workbook || !rels)
        return QStringLiteral("xl/worksheets/sheet1.xml");
    QString relId;
    QXmlStreamReader wb(*workbook);
    while (!wb.atEnd() && relId.isEmpty()) {
        wb.readNext();
        if (wb.isStartElement() && wb.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute &a : wb.attributes())
                if (a.name() == QLatin1String("id"))
                    relId = a.value().toString();
        }
    }
    QXmlStreamReader rx(*rels);
    while (!rx.atEnd()) {
        rx.readNext();
        if (rx.isStartElement() && rx.name() == QLatin1String("Relationship")
            && rx.attributes().value(QLatin1String("Id")) == relId)
            return resolve(QStringLiteral("xl/workbook.xml"), rx.attributes().value(QLatin1String("Target")).toString());
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

} // namespace

bool looksLikeXlsx(const QByteArray &bytes) { return bytes.startsWith("PK\x03\x04"); }

Sheet read(const QByteArray &bytes)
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

    QStringList shared;
    if (const auto s = part(archive.zip, QStringLiteral("xl/sharedStrings.xml")))
        shared = readSharedStrings(*s);
    const QString sheetPath = firstSheetPath(archive.zip);
    const auto sheetData = part(archive.zip, sheetPath);
    if (!sheetData)
        throw notAWorkbook(QStringLiteral("no worksheet %1").arg(sheetPath));

    Sheet sheet;
    QXmlStreamReader xml(*sheetData);
    QStringList row;
    int rowNumber = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            // Rows left out of the file are empty rows.
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            if (r > rowNumber + 1 && r - rowNumber < 100000)
                sheet.resize(sheet.size() + std::size_t(r - rowNumber - 1));
            rowNumber = r > 0 ? r : rowNumber + 1;
            row = QStringList();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            sheet.push_back(std::move(row));
            row = QStringList();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attrs = xml.attributes();
            const QString type = attrs.value(QLatin1String("t")).toString();
            int column = columnOf(attrs.value(QLatin1String("r")));
            if (column < 0)
                column = int(row.size());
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
            if (column > 16384)
                continue;
            if (number)
                sheet.markNumber(sheet.size(), column);
            while (row.size() < column)
                row.append(QString());
            if (row.size() == column)
                row.append(value);
            else
                row[column] = value;
        }
    }
    if (xml.hasError())
        throw notAWorkbook(xml.errorString());
    return sheet;
}

} // namespace XlsxReader
