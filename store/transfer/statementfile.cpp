/*
 * Turns a path or a block of bytes into a sheet. load() and fromBytes() both hand an open device
 * to read(), which tells a workbook from text by the first four bytes. A workbook goes whole to
 * XlsxReader; text is passed over once for its encoding and once more by CsvReader. reread()
 * repeats just the parsing, from the kept bytes or else from the path, so the file must still be
 * there when no bytes were kept. Failures leave as TransferError, a stop asked for by the progress
 * callback as ReadCancelled.
 */
#include "statementfile.h"

#include "csvreader.h"
#include "store/settings/pathkind.h"
#include "transfererror.h"
#include "xlsxreader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The piece of a file read at a time.
constexpr qint64 Piece = 1024 * 1024;

// Bytes that never occur in text: NUL outside UTF-16, and the other C0
// controls but tab, line feed, carriage return, form feed and escape.
bool looksBinary(const QByteArray &bytes)
{
    // A control byte beyond the first 8192 bytes does not count.
    const qsizetype n = std::min<qsizetype>(bytes.size(), 8192);
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B)
            return true;
    }
    return false;
}

// Telling the encoding is a tenth of the work, decoding and parsing the rest.
ReadProgress share(const ReadProgress &progress, int from, int to)
{
    // An empty callback stays empty, so that callers can still test it before the call.
    if (!progress)
        return {};
    return [=](qint64 done, qint64 total) {
        // An empty total counts as 1, and `done` is capped at it. With from 1 and to 10, 50 of 100
        // is reported as 100 + 9 * 50 = 550 of 1000.
        const qint64 whole = std::max<qint64>(total, 1);
        return progress(from * whole + (to - from) * std::min(done, whole), 10 * whole);
    };
}

} // namespace

QString StatementFile::shownName() const { return QDir::toNativeSeparators(path); }

StatementFile StatementFile::load(const QString &path, std::optional<TextEncoding::Encoding> encoding,
                                  const ReadProgress &progress)
{
    StatementFile f;
    f.path = path;
    const QString shown = f.shownName();
    QFile file(path);
    if (const QString kind = PathKind::notARegularFile(path); !kind.isEmpty())
        throw TransferError(Message{MessageId::StatementNotAFile, {shown, kind}});
    if (!QFileInfo(path).isFile())
        throw TransferError(Message{MessageId::StatementNotFound, {shown}});
    if (file.size() > MaxFileBytes)
        throw TransferError(Message{MessageId::StatementTooLarge, {shown, QString::number(MaxFileBytes >> 20)}});
    if (!file.open(QIODevice::ReadOnly))
        throw TransferError(Message{MessageId::StatementNotReadable, {shown}}, file.errorString());
    f.read(file, encoding, progress);
    return f;
}

StatementFile StatementFile::fromBytes(const QByteArray &bytes, std::optional<TextEncoding::Encoding> encoding,
                                       const ReadProgress &progress)
{
    StatementFile f;
    f.bytes = bytes;
    // The buffer reads the statement's own copy, which reread() needs later.
    QBuffer buffer(&f.bytes);
    buffer.open(QIODevice::ReadOnly);
    f.read(buffer, encoding, progress);
    return f;
}

void StatementFile::read(QIODevice &device, std::optional<TextEncoding::Encoding> encoding,
                         const ReadProgress &progress)
{
    const QString shown = shownName();
    // Peeking leaves the position at 0, so the reading below still gets these bytes.
    const QByteArray signature = device.peek(4);
    if (signature.isEmpty() && device.atEnd())
        throw TransferError(Message{MessageId::StatementFileEmpty, {shown}});
    if (XlsxReader::looksLikeXlsx(signature)) {
        workbook = true;
        const QByteArray all = device.readAll();
        // readAll() does not throw on a failure; fewer bytes than the device's size are the sign
        // of one.
        if (all.size() < device.size())
            throw TransferError(Message{MessageId::StatementReadFailed, {shown}}, device.errorString());
        sheet = XlsxReader::read(all, progress);
        return;
    }
    const ReadProgress telling = share(progress, 0, 1);
    TextEncoding::Detector detector;
    QByteArray piece(qsizetype(Piece), Qt::Uninitialized);
    if (telling && !telling(0, device.size()))
        throw ReadCancelled();
    // The loop ends alike at the end (0) and on an error (-1); the position tells them apart
    // afterwards.
    for (qint64 got; (got = device.read(piece.data(), Piece)) > 0;) {
        detector.feed(piece.constData(), std::size_t(got));
        if (telling && !telling(device.pos(), device.size()))
            throw ReadCancelled();
    }
    if (device.pos() < device.size())
        throw TransferError(Message{MessageId::StatementReadFailed, {shown}}, device.errorString());
    detected = detector.result();
    // The check follows the detected encoding even when the caller gave another.
    if (detected != TextEncoding::Encoding::Utf16 && looksBinary(detector.start()))
        throw TransferError(Message{MessageId::StatementNotCsvOrWorkbook, {shown}});
    const TextEncoding::Encoding e = encoding.value_or(detected);
    // Detection left the device at its end.
    device.seek(0);
    sheet = CsvReader::read(device, e, share(progress, 1, 10), Piece);
    this->encoding = e;
}

void StatementFile::reread(TextEncoding::Encoding e, const ReadProgress &progress)
{
    if (workbook)
        return;
    // Parsed into a sheet of its own: if the reading throws, the old sheet and its encoding both
    // stay.
    Sheet again;
    if (bytes.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw TransferError(Message{MessageId::StatementRereadFailed, {shownName()}}, file.errorString());
        again = CsvReader::read(file, e, progress, Piece);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        again = CsvReader::read(buffer, e, progress, Piece);
    }
    sheet = std::move(again);
    encoding = e;
}
