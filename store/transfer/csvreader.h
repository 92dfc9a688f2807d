#pragma once

#include "readprogress.h"
#include "sheet.h"
#include "textencoding.h"

#include <QByteArray>

#include <memory>

class QIODevice;

// Reads RFC 4180 CSV text (UTF-8) with libcsv: quoted fields may hold commas,
// quotes and line breaks; blanks and tabs around an unquoted field are
// dropped (the statements pad their fields and follow order numbers with a
// tab); CR LF, LF and CR all end a row. libcsv's relaxed mode takes any
// text; what the sheet cannot hold (Sheet's limits) is refused with a
// TransferError.
namespace CsvReader {

// Reads text that comes a piece at a time; the rows are the same however
// the text is cut into pieces.
class Parser {
public:
    Parser();
    ~Parser();
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // Reads the next piece of UTF-8 text. Throws TransferError when the
    // sheet would hold more than it may.
    void feed(const char *utf8, std::size_t size);
    // The end of the text: the sheet of it. Throws as feed() does.
    Sheet finish();

    struct State; // what libcsv's callbacks see

private:
    std::unique_ptr<State> d;
};

Sheet read(const QByteArray &utf8);

// Reads the text of `device` from where it is to its end, decoding it from
// `encoding` and parsing it `piece` bytes at a time, so that neither the
// file nor its UTF-8 is ever held whole. Reports the device's position out
// of its size to `progress` before the first piece and after each one.
// Throws TransferError for text that is not in the encoding (TextEncoding)
// or does not fit a sheet, ReadCancelled when `progress` asks it to stop.
Sheet read(QIODevice &device, TextEncoding::Encoding encoding, const ReadProgress &progress = {},
           qint64 piece = 1024 * 1024);

} // namespace CsvReader
