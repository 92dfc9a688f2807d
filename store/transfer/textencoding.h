#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>

// The encodings a statement file may come in, how to tell them apart and
// how to decode them.
namespace TextEncoding {

enum class Encoding { Utf8, Gb18030, Utf16 };

// The encodings in the order a user is offered them.
inline constexpr Encoding All[] = {Encoding::Utf8, Encoding::Gb18030, Encoding::Utf16};

// The name shown to the user and used by iconv ("UTF-8", "GB18030", "UTF-16").
QString name(Encoding encoding);

// Tells the encoding of a file's bytes: a byte order mark decides first
// (UTF-8 or UTF-16 in either byte order); text that is valid UTF-8 is UTF-8;
// anything else goes to libuchardet, and since every Chinese statement that
// is not Unicode is GBK or its superset GB18030 (GB2312 included), that is
// the answer unless the detector names UTF-16.
Encoding detect(const QByteArray &bytes);

// Decodes to UTF-8 without a byte order mark, by iconv. UTF-16 needs its
// byte order mark (both byte orders). Throws TransferError, naming the
// encoding and the byte offset, when the bytes are not text in that encoding.
QByteArray toUtf8(const QByteArray &bytes, Encoding encoding);

// detect() for bytes that come a piece at a time: the same answer, from
// the same rules, without holding more than the first 64 KiB.
class Detector {
public:
    Detector();
    ~Detector();
    Detector(const Detector &) = delete;
    Detector &operator=(const Detector &) = delete;

    void feed(const char *data, std::size_t size);
    // The encoding of all the bytes fed.
    Encoding result() const;
    // The first bytes fed (up to 64 KiB).
    const QByteArray &start() const { return m_start; }

private:
    QByteArray m_start;
    QByteArray m_pending; // the start of a UTF-8 sequence that the next piece ends
    bool m_validUtf8 = true;
};

// toUtf8() for bytes that come a piece at a time, so that a large file is
// decoded without a copy of it all: each piece gives the UTF-8 of the
// characters it ends; a character cut between two pieces comes with the
// second. The result is the same as toUtf8()'s of all the bytes, and so
// are the refusals, with the offset counted from the first byte.
class Decoder {
public:
    // Throws TransferError when the system cannot decode the encoding.
    explicit Decoder(Encoding encoding);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Appends the UTF-8 of the next piece to `out`. Throws TransferError as
    // toUtf8() does.
    void decode(const char *data, std::size_t size, QByteArray &out);
    // The end of the bytes: throws when they end within a character.
    void finish(QByteArray &out);

private:
    [[noreturn]] void refuse(qint64 offset, int error) const;
    void iconvPiece(const char *data, std::size_t size, QByteArray &out);

    Encoding m_encoding;
    void *m_iconv = nullptr;
    QByteArray m_pending; // bytes of a character that the next piece ends
    qint64 m_offset = 0;  // of m_pending's first byte, or of the next piece when it is empty
    bool m_atStart = true;
    bool m_outStarted = false;
};

} // namespace TextEncoding
