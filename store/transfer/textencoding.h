#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

} // namespace TextEncoding
