#pragma once

#include "readprogress.h"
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
// keep the columns in place, and rows by their number; a cell without a
// reference follows the one before it, a row without a number the row
// before it. Nothing is kept for what a sheet leaves out (Sheet): a cell in
// XFD or a row numbered 1,000,000 costs what one in A1 does.
//
// The parts are inflated as they are read, never held whole. Throws
// TransferError when the bytes are not a readable workbook (a part that
// inflates to more than 256 MiB, a row or cell beyond a worksheet's last)
// or hold more than a sheet may; ReadCancelled when `progress`, told the
// bytes of the shared strings and the sheet read out of their sizes, asks
// it to stop.
namespace XlsxReader {

// Whether the bytes start as a zip archive does.
bool looksLikeXlsx(const QByteArray &bytes);

Sheet read(const QByteArray &bytes, const ReadProgress &progress = {});

} // namespace XlsxReader
