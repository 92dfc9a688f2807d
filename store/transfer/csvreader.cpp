/*
 * libcsv reports each field and each row end through a callback, and a Collector gathers them into
 * the sheet that read() moves out.
 */
#include "csvreader.h"

#include <csv.h>

namespace CsvReader {

namespace {

struct Collector {
    Sheet sheet;
    QStringList row;
};

void onField(void *data, size_t length, void *context)
{
    auto *c = static_cast<Collector *>(context);
    c->row.append(QString::fromUtf8(static_cast<const char *>(data), qsizetype(length)));
}

void onRow(int, void *context)
{
    auto *c = static_cast<Collector *>(context);
    c->sheet.push_back(std::move(c->row));
    // The moved-from list has unspecified contents, so the next row starts from a new one.
    c->row = QStringList();
}

} // namespace

Sheet read(const QByteArray &utf8)
{
    csv_parser parser;
    csv_init(&parser, 0);
    Collector collector;
    csv_parse(&parser, utf8.constData(), size_t(utf8.size()), onField, onRow, &collector);
    // Delivers a last row that has no line end, which would otherwise be lost.
    csv_fini(&parser, onField, onRow, &collector);
    csv_free(&parser);
    return std::move(collector.sheet);
}

} // namespace CsvReader
