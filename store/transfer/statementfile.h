#pragma once

#include "readprogress.h"
#include "sheet.h"
#include "textencoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

// A statement file read into a sheet: an .xlsx workbook (told by its zip
// signature, not its name) or CSV text in one of TextEncoding's encodings.
//
// CSV text is read from the file a piece at a time, twice: once to tell its
// encoding, once to decode and parse it; neither the file's bytes nor their
// UTF-8 are held whole, so that reading takes the memory of the sheet
// alone. A workbook is held as it is (compressed) while its parts are read.
struct StatementFile {
    // The largest statement file read.
    static constexpr qint64 MaxFileBytes = 128 * 1024 * 1024;

    QString path;
    bool workbook = false;
    TextEncoding::Encoding detected = TextEncoding::Encoding::Utf8;
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8; // the one the sheet was read with
    Sheet sheet;
    // The bytes, for a statement given in memory (fromBytes); empty for a file.
    QByteArray bytes;

    // Reads the file; for CSV text the encoding is detected unless given.
    // Reports its progress (in units of its own) to `progress`. Throws
    // TransferError naming the file when it cannot be read, is empty, is
    // larger than MaxFileBytes, or is neither a workbook nor text, and
    // TransferError when its text is not in the encoding or needs more than
    // a sheet holds; ReadCancelled when `progress` asks it to stop.
    static StatementFile load(const QString &path, std::optional<TextEncoding::Encoding> encoding = std::nullopt,
                              const ReadProgress &progress = {});
    // The same for a statement's bytes in memory.
    static StatementFile fromBytes(const QByteArray &bytes,
                                   std::optional<TextEncoding::Encoding> encoding = std::nullopt,
                                   const ReadProgress &progress = {});

    // Reads the same file again in another encoding (CSV text only); throws
    // as load() does, and leaves the sheet as it was then.
    void reread(TextEncoding::Encoding encoding, const ReadProgress &progress = {});

private:
    void read(QIODevice &device, std::optional<TextEncoding::Encoding> encoding, const ReadProgress &progress);
    QString shownName() const;
};
