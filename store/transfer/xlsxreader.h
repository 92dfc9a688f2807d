#pragma once

#include "sheet.h"

#include <QByteArray>

// Reads the first worksheet of an .xlsx workbook (Office Open XML): the zip
// container through libzip, the workbook, its relationships, the shared
// strings and the sheet through QXmlStreamReader. Each cell comes as the
// text it holds: a shared or inline string as written (its "_xHHHH_"
// escapes read as the characters they stand for), a number in 15
// significant digits written out in full ("28.16", "0.00005", "45357" for
// a date) and noted as a number (Sheet::isNumber), a boolean as "0"/"1".
// Cells are placed by their reference ("C7"), so that left-out empty cells
// keep the columns in place.
// Throws TransferError when the bytes are not a readable workbook.
namespace XlsxReader {

// Whether the bytes start as a zip archive does.
bool looksLikeXlsx(const QByteArray &bytes);

Sheet read(const QByteArray &bytes);

} // namespace XlsxReader
