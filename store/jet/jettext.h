#pragma once

#include <QByteArray>
#include <QString>

// The text of a Jet file's Text and Memo values, decoded from their stored
// bytes rather than through libmdb's conversion, which turns characters
// beyond the Basic Multilingual Plane into "??" and cuts long memos.
namespace JetText {

struct Decoded {
    QString text;
    // Characters that could not be decoded and were replaced by U+FFFD.
    int replaced = 0;
};

// A Jet 4 text: UTF-16LE, or "compressed Unicode" when it starts with the
// bytes FF FE (a 00 byte then switches between one byte per character,
// the low byte of U+0001..U+00FF, and two bytes per character). Surrogate
// pairs are kept as they are; a surrogate without its partner, or an odd
// byte left at the end, is replaced.
Decoded fromJet4(const char *data, int size);

// A Jet 3 text in a code page named for iconv ("GBK", "CP1252").
// Undecodable bytes are replaced.
Decoded fromCodePage(const char *data, int size, const QByteArray &codePage);

// The code page of a Jet 3 file's texts, from the code page its header
// names. Jet 3 keeps no trustworthy code page (its header field is that of
// the sort order, 1252 on files that hold GBK text): the Chinese code
// pages are taken as named, anything else is read as GBK, the code page of
// a Simplified Chinese Windows.
QByteArray jet3CodePage(int headerCodePage);

} // namespace JetText
