/*
 * Turns CSV text into a Sheet by passing it through libcsv, whose callbacks hand the fields and
 * row ends to a SheetBuilder. The device overload decodes each piece it reads to UTF-8 and feeds
 * it to the same Parser that serves text held in memory. A Parser takes any number of feed()
 * calls, then one finish().
 */
#include "csvreader.h"

#include "transfererror.h"

#include <QIODevice>

#include <csv.h>

namespace CsvReader {

// libcsv calls back with each field and at each row's end; the builder
// never throws from there (a C library's frames cannot pass an exception),
// and feed() tells its refusal once libcsv has returned.
struct Parser::State {
    csv_parser parser;
    SheetBuilder builder;
    std::int64_t records = 0; // rows libcsv has reported, blank ones too
    std::int64_t column = 0;

    void startRecord()
    {
        // Only the first callback of a row opens it, so the record number, which starts at 1,
        // rises once a row.
        if (!builder.inRow()) {
            builder.beginRow(++records);
            column = 0;
        }
    }
};

namespace {

void onField(void *data, size_t length, void *context)
{
    auto *s = static_cast<Parser::State *>(context);
    s->startRecord();
    s->builder.addCell(s->column++, static_cast<const char *>(data), length);
}

void onRow(int, void *context)
{
    auto *s = static_cast<Parser::State *>(context);
    s->startRecord();
    s->builder.endRow();
}

void throwRefusal(const SheetBuilder &builder)
{
    if (const auto why = builder.refusal())
        throw TransferError(*why);
}

} // namespace

Parser::Parser() : d(std::make_unique<State>())
{
    if (csv_init(&d->parser, 0) != 0)
        throw std::bad_alloc();
}

Parser::~Parser() { csv_free(&d->parser); }

void Parser::feed(const char *utf8, std::size_t size)
{
    if (size == 0)
        return;
    // A count short of the size is libcsv's own error; a refusal by the builder is looked for
    // afterwards.
    if (csv_parse(&d->parser, utf8, size, onField, onRow, d.get()) != size)
        throw TransferError(Message{MessageId::StatementCsvUnreadable},
                            QString::fromUtf8(csv_strerror(csv_error(&d->parser))));
    throwRefusal(d->builder);
}

Sheet Parser::finish()
{
    // A last row without a line end is delivered only now, through the same callbacks, so a
    // refusal can still arise here.
    csv_fini(&d->parser, onField, onRow, d.get());
    throwRefusal(d->builder);
    return d->builder.finish();
}

Sheet read(const QByteArray &utf8)
{
    Parser parser;
    parser.feed(utf8.constData(), std::size_t(utf8.size()));
    return parser.finish();
}

Sheet read(QIODevice &device, TextEncoding::Encoding encoding, const ReadProgress &progress, qint64 piece)
{
    TextEncoding::Decoder decoder(encoding);
    Parser parser;
    const qint64 size = device.size();
    auto report = [&] {
        // The exception leaves read() and takes the parser with its partial rows along, so a
        // cancelled read yields no sheet.
        if (progress && !progress(device.pos(), size))
            throw ReadCancelled();
    };
    report();
    QByteArray bytes(qsizetype(piece), Qt::Uninitialized);
    QByteArray text;
    for (;;) {
        const qint64 got = device.read(bytes.data(), piece);
        if (got < 0)
            throw TransferError(Message{MessageId::StatementReadIncomplete}, device.errorString());
        if (got == 0)
            break;
        text.clear();
        // Only the bytes just read are decoded, as a read may fill less than the buffer.
        decoder.decode(bytes.constData(), std::size_t(got), text);
        parser.feed(text.constData(), std::size_t(text.size()));
        report();
    }
    text.clear();
    // The decoder is finished before the parser, since text it still gives belongs to the last
    // row.
    decoder.finish(text);
    parser.feed(text.constData(), std::size_t(text.size()));
    return parser.finish();
}

} // namespace CsvReader
