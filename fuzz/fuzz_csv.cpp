// libFuzzer target over the reading of CSV statements: the encoding told,
// the text decoded from each encoding and split into rows and cells
// (StatementFile, TextEncoding, CsvReader). Besides crashes and undefined
// behaviour it stops on a broken promise: a refusal that is not a
// TransferError with a message; a sheet that breaks its own rules
// (SheetCheck); text read a few bytes at a time that gives other rows,
// lines or cells, or another refusal, than the same text read whole.
#include "sheetcheck.h"
#include "store/transfer/csvreader.h"
#include "store/transfer/statementfile.h"
#include "store/transfer/textencoding.h"

#include <QBuffer>

#include <cstdint>
#include <exception>
#include <optional>

namespace {

using namespace SheetCheck;

struct Outcome {
    std::optional<Sheet> sheet;
    QString refusal;
};

template<typename Read>
Outcome outcome(Read read)
{
    try {
        Sheet s = read();
        check(s);
        return {std::move(s), {}};
    } catch (const TransferError &e) {
        checkRefusal(e);
        return {std::nullopt, e.message()};
    } catch (const std::exception &e) {
        broken("a refusal that is not a TransferError", QString::fromUtf8(e.what()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    outcome([&] { return StatementFile::fromBytes(bytes).sheet; });
    // The pieces are cut small, at a length the input chooses.
    const qint64 piece = 1 + qint64(size % 7);
    for (TextEncoding::Encoding e : TextEncoding::All) {
        const Outcome whole = outcome([&] { return CsvReader::read(TextEncoding::toUtf8(bytes, e)); });
        const Outcome pieces = outcome([&] {
            QByteArray copy = bytes;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            return CsvReader::read(buffer, e, {}, piece);
        });
        if (whole.refusal != pieces.refusal)
            broken("text read in pieces is refused otherwise than whole",
                   whole.refusal + QStringLiteral(" | ") + pieces.refusal);
        if (whole.sheet && !same(*whole.sheet, *pieces.sheet))
            broken("text read in pieces gives other rows than whole");
    }
    return 0;
}
