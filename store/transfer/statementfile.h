#pragma once

#include "sheet.h"
#include "textencoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A statement file read into a sheet: an .xlsx workbook (told by its zip
// signature, not its name) or CSV text in one of TextEncoding's encodings.
struct StatementFile {
    QString path;
    QByteArray bytes;
    bool workbook = false;
    TextEncoding::Encoding detected = TextEncoding::Encoding::Utf8;
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8; // the one the sheet was read with
    Sheet sheet;

    // Reads the file; for CSV text the encoding is detected unless given.
    // Throws TransferError naming the file when it cannot be read, is empty,
    // is larger than 512 MiB, or is neither a workbook nor text.
    static StatementFile load(const QString &path, std::optional<TextEncoding::Encoding> encoding = std::nullopt);

    // Reads the same bytes again in another encoding (CSV text only).
    void reread(TextEncoding::Encoding encoding);
};
