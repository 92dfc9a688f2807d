/*
 * Guesses the encoding of a file's bytes and converts them to UTF-8 without a byte order mark.
 * detect() goes from certain signs to weaker ones. toUtf8() returns valid UTF-8 directly and sends
 * the rest through iconv, throwing TransferError at the first bytes that don't fit the encoding.
 */
#include "textencoding.h"

#include "transfererror.h"

#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace TextEncoding {

namespace {

bool startsWith(const QByteArray &b, std::initializer_list<unsigned char> prefix)
{
    if (b.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : prefix)
        if (static_cast<unsigned char>(b[i++]) != c)
            return false;
    return true;
}

// Checks the whole text strictly, since detect() takes a pass as proof of UTF-8. ASCII and empty
// input pass. Each longer character is decoded to its code point: E4 B8 AD gives 4, then 0x138,
// then 0x4E2D.
bool isValidUtf8(const QByteArray &b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
    const auto *end = p + b.size();
    while (p < end) {
        const unsigned char c = *p;
        int extra;
        unsigned int cp;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The character needs `extra` bytes after this one; a text cut off in the middle of it is
        // not valid.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Refuses code points written longer than needed (C0 80 would be 0), those above 0x10FFFF,
        // and surrogates.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// Closes the converter on every way out of toUtf8(), also when it throws.
struct IconvHandle {
    iconv_t cd;
    ~IconvHandle()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

} // namespace

QString name(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    case Encoding::Gb18030: return QStringLiteral("GB18030");
    case Encoding::Utf16: return QStringLiteral("UTF-16");
    }
    return {};
}

Encoding detect(const QByteArray &bytes)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return Encoding::Utf8;
    if (startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF}))
        return Encoding::Utf16;
    // Tried before the detector, because text in another encoding rarely happens to be valid
    // UTF-8.
    if (isValidUtf8(bytes))
        return Encoding::Utf8;
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                           &uchardet_delete);
    // The first 64 KiB tell as much as the whole file.
    const qsizetype sample = std::min<qsizetype>(bytes.size(), 64 * 1024);
    if (uchardet_handle_data(detector.get(), bytes.constData(), size_t(sample)) == 0) {
        uchardet_data_end(detector.get());
        const QByteArray found = QByteArray(uchardet_get_charset(detector.get())).toUpper();
        // The detector's answer counts for UTF-16 alone; whatever else it names is read as
        // GB18030.
        if (found.startsWith("UTF-16"))
            return Encoding::Utf16;
    }
    return Encoding::Gb18030;
}

QByteArray toUtf8(const QByteArray &bytes, Encoding encoding)
{
    QByteArray in = bytes;
    if (encoding == Encoding::Utf8) {
        if (startsWith(in, {0xEF, 0xBB, 0xBF}))
            in.remove(0, 3);
        // Invalid UTF-8 goes on to iconv, which stops at the bad bytes and so supplies the
        // position for the message.
        if (isValidUtf8(in))
            return in;
    }
    // Without the mark the byte order would be a guess.
    if (encoding == Encoding::Utf16 && !startsWith(in, {0xFF, 0xFE}) && !startsWith(in, {0xFE, 0xFF}))
        throw TransferError(QStringLiteral("文件不是带字节顺序标记（BOM）的 UTF-16 文本。请选择其他编码。"));

    // glibc's "UTF-16" reads the byte order mark and drops it.
    const QByteArray from = name(encoding).toLatin1();
    IconvHandle h{iconv_open("UTF-8", from.constData())};
    if (h.cd == iconv_t(-1))
        throw TransferError(QStringLiteral("系统不支持 %1 编码，无法读出文件。").arg(name(encoding)),
                            QString::fromLocal8Bit(std::strerror(errno)));
    QByteArray out;
    // A first estimate; the loop below doubles it when it runs out.
    out.resize(in.size() * 2 + 16);
    char *src = in.data();
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    // iconv moves src and dst forward and lowers both counts itself, so after a stop the loop
    // carries on from where it was.
    while (srcLeft > 0) {
        if (iconv(h.cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            continue;
        if (errno == E2BIG) {
            // Taken before the resize, which may move the buffer and leave dst pointing into the
            // old one.
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        // On an error src stands at the start of the sequence that can't be converted; the message
        // counts from 1.
        const qsizetype offset = src - in.constData();
        throw TransferError(QStringLiteral("文件第 %1 个字节处的内容不是 %2 编码的文字。请换一种编码再试。")
                                .arg(offset + 1)
                                .arg(name(encoding)),
                            QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Cuts off the unused end of the buffer.
    out.resize(dst - out.data());
    // A mark that came through the conversion would otherwise stick to the first caption and keep
    // it from being recognised.
    if (out.startsWith("\xEF\xBB\xBF"))
        out.remove(0, 3);
    return out;
}

} // namespace TextEncoding
