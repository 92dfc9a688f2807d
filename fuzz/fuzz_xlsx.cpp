// libFuzzer target over the reading of workbooks (XlsxReader): the zip
// container, the workbook and its relationships, the shared strings and the
// first sheet's rows and cells.
//
// An input that starts as a zip archive is read as a workbook's bytes.
// Any other input is a workbook's parts as text, each after a line
// "@@ NAME" ("@@ xl/sharedStrings.xml"); text before the first such line
// (or all of it) is the sheet xl/worksheets/sheet1.xml. The parts are put
// into an archive, stored, so that the fuzzer works on the XML rather than
// on the compression. Besides crashes and undefined behaviour it stops on a
// refusal that is not a TransferError with a message, and on a sheet that
// breaks its own rules (SheetCheck) or has a row beyond a worksheet's.
#include "sheetcheck.h"
#include "store/transfer/xlsxreader.h"

#include <zip.h>

#include <cstdint>
#include <exception>
#include <vector>

namespace {

using namespace SheetCheck;

// The archive of the parts an input names.
QByteArray archiveOf(const QByteArray &input)
{
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    QByteArray name = "xl/worksheets/sheet1.xml";
    QByteArray text;
    for (const QByteArray &line : input.split('\n')) {
        if (line.startsWith("@@ ")) {
            if (!text.isEmpty() || name != "xl/worksheets/sheet1.xml")
                parts.emplace_back(name, text);
            name = line.mid(3).trimmed();
            text.clear();
        } else {
            text += line + '\n';
        }
    }
    parts.emplace_back(name, text);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!source)
        broken("no archive could be made");
    zip_source_keep(source);
    zip_t *zip = zip_open_from_source(source, ZIP_TRUNCATE, nullptr);
    if (!zip)
        broken("no archive could be made");
    for (const auto &[partName, partText] : parts) {
        zip_source_t *s = zip_source_buffer(zip, partText.constData(), zip_uint64_t(partText.size()), 0);
        const zip_int64_t index = zip_file_add(zip, partName.constData(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0)
            zip_source_free(s);
        else
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    QByteArray out;
    if (zip_close(zip) != 0) {
        // A name libzip will not write: the input is no workbook's parts.
        zip_discard(zip);
    } else if (zip_source_open(source) == 0) {
        char buffer[65536];
        for (zip_int64_t n; (n = zip_source_read(source, buffer, sizeof buffer)) > 0;)
            out.append(buffer, qsizetype(n));
        zip_source_close(source);
    }
    zip_source_free(source);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray bytes = XlsxReader::looksLikeXlsx(input) ? input : archiveOf(input);
    try {
        const Sheet sheet = XlsxReader::read(bytes);
        check(sheet);
        for (std::size_t i = 0; i < sheet.size(); ++i)
            if (sheet[i].line() > 1048576)
                broken("a row beyond a worksheet's last");
    } catch (const TransferError &e) {
        checkRefusal(e);
    } catch (const std::exception &e) {
        broken("a refusal that is not a TransferError", QString::fromUtf8(e.what()));
    }
    return 0;
}
