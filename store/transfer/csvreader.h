#pragma once

#include "sheet.h"

#include <QByteArray>

// Reads RFC 4180 CSV text (UTF-8) with libcsv: quoted fields may hold commas,
// quotes and line breaks; blanks and tabs around an unquoted field are
// dropped (the statements pad their fields and follow order numbers with a
// tab); CR LF, LF and CR all end a row. Never throws: libcsv's relaxed mode
// takes any text.
namespace CsvReader {

Sheet read(const QByteArray &utf8);

} // namespace CsvReader
