/*
 * Works in two layers. Detector and Decoder take bytes a piece at a time, while detect() and
 * toUtf8() feed them everything as a single piece, so both ways follow the same rules. Both
 * classes check UTF-8 with scanUtf8() and carry a character cut by the end of a piece over in
 * m_pending; the other encodings go through iconv. A Detector is fed first and then asked for
 * result(); a Decoder gets its decode() calls in file order and then finish(), which alone notices
 * an input that stops too early.
 */
#include "textencoding.h"

#include "transfererror.h"

#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <utility>

namespace TextEncoding {

namespace {

// The size is compared first, so input shorter than the prefix is a plain no. The cast matters
// because char may be signed, and 0xEF would then never compare equal.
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

struct Utf8Scan {
    qsizetype valid; // the bytes of whole, valid sequences at the start
    bool bad;        // what follows them is not UTF-8 (rather than a sequence more bytes may end)
};

// The lead byte gives the number of bytes to follow and the top bits of the code point; each
// following byte adds six bits. E5 85 83 starts with 5, becomes 0x145 and then 0x5143 (元).
Utf8Scan scanUtf8(const char *data, qsizetype n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int extra;
        unsigned int cp;
        if (c < 0x80) {
            ++i;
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
            return {i, true};
        }
        // The sequence runs past the end. It counts as unfinished only if the bytes present could
        // belong to it: E5 85 may still be completed, E5 41 cannot.
        if (n - i <= extra) {
            for (qsizetype k = i + 1; k < n; ++k)
                if ((p[k] & 0xC0) != 0x80)
                    return {i, true};
            return {i, false};
        }
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return {i, true};
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses code points written longer than needed (C0 80 for 0), those above 0x10FFFF and
        // the surrogates. An unfinished sequence has not had this test yet; it gets it when the
        // caller scans it again with its remaining bytes.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return {i, true};
        i += extra + 1;
    }
    return {n, false};
}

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
    Detector detector;
    detector.feed(bytes.constData(), std::size_t(bytes.size()));
    return detector.result();
}

QByteArray toUtf8(const QByteArray &bytes, Encoding encoding)
{
    Decoder decoder(encoding);
    QByteArray out;
    // A two-byte Chinese character becomes three bytes in UTF-8, hence half as much again. This is
    // only a first guess, as decode() enlarges the buffer when needed.
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    decoder.decode(bytes.constData(), std::size_t(bytes.size()), out);
    decoder.finish(out);
    return out;
}

namespace {
// The first bytes kept for libuchardet: they tell as much as the whole file.
constexpr qsizetype Sample = 64 * 1024;

// A piece of UTF-8 with the bytes of a character that the last piece cut
// off (`pending`) before it: the piece itself when there are none, else
// both joined in `joined`.
std::pair<const char *, qsizetype> afterPending(const QByteArray &pending, const char *data, std::size_t size,
                                                QByteArray &joined)
{
    if (pending.isEmpty())
        return {data, qsizetype(size)};
    // The caller owns `joined`, so the returned pointer stays good after this call, for as long as
    // the caller leaves `joined` unchanged.
    joined = pending + QByteArray::fromRawData(data, qsizetype(size));
    return {joined.constData(), joined.size()};
}
} // namespace

Detector::Detector() = default;

Detector::~Detector() = default;

void Detector::feed(const char *data, std::size_t size)
{
    // Only the sample stops growing at 64 KiB. The UTF-8 check below goes on through later pieces,
    // so one bad byte far into a file still rules UTF-8 out.
    if (m_start.size() < Sample)
        m_start.append(data, std::min<qsizetype>(qsizetype(size), Sample - m_start.size()));
    if (!m_validUtf8)
        return;
    QByteArray joined;
    const auto [p, n] = afterPending(m_pending, data, size, joined);
    const Utf8Scan scan = scanUtf8(p, n);
    m_validUtf8 = !scan.bad;
    // Copies the tail, at most three bytes, because `p` points into the caller's data or into the
    // local `joined`.
    m_pending = m_validUtf8 ? QByteArray(p + scan.valid, n - scan.valid) : QByteArray();
}

Encoding Detector::result() const
{
    if (startsWith(m_start, {0xEF, 0xBB, 0xBF}))
        return Encoding::Utf8;
    if (startsWith(m_start, {0xFF, 0xFE}) || startsWith(m_start, {0xFE, 0xFF}))
        return Encoding::Utf16;
    // A leftover in m_pending means the bytes end within a character, which is not valid UTF-8.
    // Empty input passes and is reported as UTF-8.
    if (m_validUtf8 && m_pending.isEmpty())
        return Encoding::Utf8;
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                            &uchardet_delete);
    if (uchardet_handle_data(detector.get(), m_start.constData(), size_t(m_start.size())) == 0) {
        uchardet_data_end(detector.get());
        const QByteArray found = QByteArray(uchardet_get_charset(detector.get())).toUpper();
        // The prefix also matches names that add a byte order. Bytes with a mark were answered
        // above, so what gets here has none, and Decoder will refuse it with StatementNoUtf16Mark.
        if (found.startsWith("UTF-16"))
            return Encoding::Utf16;
    }
    return Encoding::Gb18030;
}

Decoder::Decoder(Encoding encoding) : m_encoding(encoding)
{
    // m_iconv stays null for UTF-8, which decode() handles without iconv and which the destructor
    // checks for.
    if (encoding == Encoding::Utf8)
        return;
    // glibc's "UTF-16" reads the byte order mark and drops it.
    const QByteArray from = name(encoding).toLatin1();
    iconv_t cd = iconv_open("UTF-8", from.constData());
    if (cd == iconv_t(-1))
        throw TransferError(Message{MessageId::StatementEncodingUnsupported, {name(encoding)}},
                            QString::fromLocal8Bit(std::strerror(errno)));
    m_iconv = cd;
}

Decoder::~Decoder()
{
    if (m_iconv)
        iconv_close(iconv_t(m_iconv));
}

// Offsets count from 0 inside the class and from 1 in the message: offset 10 is shown as byte 11.
void Decoder::refuse(qint64 offset, int error) const
{
    throw TransferError(Message{MessageId::StatementEncodingMismatch, {QString::number(offset + 1), name(m_encoding)}},
                        QString::fromLocal8Bit(std::strerror(error)));
}

void Decoder::decode(const char *data, std::size_t size, QByteArray &out)
{
    if (m_atStart) {
        // The byte order mark is told from the first three bytes.
        m_pending.append(data, qsizetype(size));
        if (m_pending.size() < 3)
            return;
        m_atStart = false;
        // m_pending is emptied before the call below, which would otherwise join the same bytes in
        // a second time.
        QByteArray first = std::exchange(m_pending, QByteArray());
        qsizetype skip = 0;
        if (m_encoding == Encoding::Utf8 && startsWith(first, {0xEF, 0xBB, 0xBF}))
            skip = 3;
        // The UTF-16 mark is required but not skipped, since iconv needs it to learn the byte
        // order.
        if (m_encoding == Encoding::Utf16 && !startsWith(first, {0xFF, 0xFE}) && !startsWith(first, {0xFE, 0xFF}))
            throw TransferError(Message{MessageId::StatementNoUtf16Mark});
        // A skipped mark still counts, so that a bad byte right after it is reported as byte 4 of
        // the file.
        m_offset = skip;
        decode(first.constData() + skip, std::size_t(first.size() - skip), out);
        return;
    }
    if (m_encoding != Encoding::Utf8) {
        iconvPiece(data, size, out);
        return;
    }
    QByteArray joined;
    const auto [p, n] = afterPending(m_pending, data, size, joined);
    const Utf8Scan scan = scanUtf8(p, n);
    // Refuses before anything of this piece is appended, even the valid bytes ahead of the bad
    // one.
    if (scan.bad)
        refuse(m_offset + scan.valid, EILSEQ);
    out.append(p, scan.valid);
    m_pending = QByteArray(p + scan.valid, n - scan.valid);
    // Only finished characters move the offset. Of ten bytes whose last two are a cut character,
    // eight count, and the next scan starts with those two.
    m_offset += scan.valid;
}

// Converts one piece with the descriptor opened in the constructor, which keeps its state, such as
// the byte order read from the mark, from one piece to the next. Pieces must therefore come in
// order.
void Decoder::iconvPiece(const char *data, std::size_t size, QByteArray &out)
{
    QByteArray joined;
    if (!m_pending.isEmpty()) {
        joined = m_pending + QByteArray::fromRawData(data, qsizetype(size));
        data = joined.constData();
        size = std::size_t(joined.size());
    }
    m_pending.clear();
    char *src = const_cast<char *>(data);
    size_t srcLeft = size;
    const qsizetype before = out.size();
    qsizetype used = before;
    out.resize(used + qsizetype(size) * 2 + 16);
    char *dst = out.data() + used;
    size_t dstLeft = size_t(out.size() - used);
    while (srcLeft > 0) {
        if (iconv(iconv_t(m_iconv), &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            continue;
        // The output is full. iconv has already moved `src` past what it converted, so the loop
        // resumes there; `dst` is worked out again because resize() may move the buffer.
        if (errno == E2BIG) {
            used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        if (errno == EINVAL) {
            // A character that the next piece ends.
            m_pending = QByteArray(src, qsizetype(srcLeft));
            break;
        }
        // iconv leaves `src` at the sequence it could not convert, and m_offset still stands for
        // the start of `data`, so the sum is the position in the file.
        refuse(m_offset + (src - data), errno);
    }
    m_offset += qsizetype(size - srcLeft);
    out.resize(dst - out.data());
    // A byte order mark that the decoding gave is not text.
    if (!m_outStarted && out.size() > before) {
        // Looked at once, at the first text produced; the same character later on is kept. The
        // test starts at `before`, as `out` may already hold the caller's text.
        m_outStarted = true;
        if (out.size() - before >= 3 && QByteArrayView(out).sliced(before, 3) == "\xEF\xBB\xBF")
            out.remove(before, 3);
    }
}

void Decoder::finish(QByteArray &out)
{
    // Input of fewer than three bytes is still waiting in m_pending and is decoded here. Empty
    // input gives no text, except that UTF-16 is refused for its missing mark.
    if (m_atStart) {
        m_atStart = false;
        const QByteArray first = std::exchange(m_pending, QByteArray());
        if (m_encoding == Encoding::Utf16 && !startsWith(first, {0xFF, 0xFE}) && !startsWith(first, {0xFE, 0xFF}))
            throw TransferError(Message{MessageId::StatementNoUtf16Mark});
        decode(first.constData(), std::size_t(first.size()), out);
    }
    // What is left now is a character that no further piece will complete; m_offset is the
    // position of its first byte.
    if (!m_pending.isEmpty())
        refuse(m_offset, EINVAL);
}

} // namespace TextEncoding
