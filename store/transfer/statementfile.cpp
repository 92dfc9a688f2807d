/*
 * Reads a file whole into memory and decides from its bytes whether it becomes a sheet through
 * XlsxReader or through TextEncoding and CsvReader. load() keeps the bytes, so that reread() can
 * decode them again without touching the file.
 */
#include "statementfile.h"

#include "csvreader.h"
#include "transfererror.h"
#include "xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Bytes that never occur in text: NUL outside UTF-16, and the other C0
// controls but tab, line feed, carriage return, form feed and escape.
bool looksBinary(const QByteArray &bytes)
{
    // The first 8 KiB are examined; a control character further on goes unnoticed.
    const qsizetype n = std::min<qsizetype>(bytes.size(), 8192);
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B)
            return true;
    }
    return false;
}

} // namespace

StatementFile StatementFile::load(const QString &path, std::optional<TextEncoding::Encoding> encoding)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw TransferError(QStringLiteral("找不到文件“%1”。").arg(shown));
    if (file.size() > 512ll * 1024 * 1024)
        throw TransferError(QStringLiteral("文件“%1”太大（超过 512 MB），不是一份账单。").arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(QStringLiteral("无法读取文件“%1”。请检查文件的权限。").arg(shown), file.errorString());
    StatementFile f;
    f.path = path;
    f.bytes = file.readAll();
    if (f.bytes.isEmpty())
        throw TransferError(QStringLiteral("文件“%1”是空的，没有可导入的记录。").arg(shown));
    // Tested before the text checks, as a zip file would be refused there as binary.
    if (XlsxReader::looksLikeXlsx(f.bytes)) {
        f.workbook = true;
        f.sheet = XlsxReader::read(f.bytes);
        return f;
    }
    f.detected = TextEncoding::detect(f.bytes);
    // UTF-16 writes ASCII characters with a NUL byte, so it is exempt from this test.
    if (f.detected != TextEncoding::Encoding::Utf16 && looksBinary(f.bytes))
        throw TransferError(QStringLiteral("文件“%1”不是 CSV 文本或 Excel 工作簿（.xlsx），无法导入。").arg(shown));
    f.reread(encoding.value_or(f.detected));
    return f;
}

void StatementFile::reread(TextEncoding::Encoding e)
{
    if (workbook)
        return;
    // If decoding throws, the old sheet and the old encoding both stay, and still match.
    sheet = CsvReader::read(TextEncoding::toUtf8(bytes, e));
    encoding = e;
}
