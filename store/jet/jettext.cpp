/*
 * Turns stored text bytes into UTF-16 and counts the characters it had to replace. fromJet4()
 * reads UTF-16 with optional compression, and fromCodePage() converts through iconv from a code
 * page such as jet3CodePage() names. Both gather code units first and pass them to appendUnits()
 * at the end, which lets no lone surrogate into the text.
 */
#include "jettext.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace JetText {

namespace {

// Appends UTF-16 code units, replacing lone surrogates.
void appendUnits(Decoded &out, const std::vector<char16_t> &units)
{
    out.text.reserve(out.text.size() + qsizetype(units.size()));
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (QChar::isHighSurrogate(u)) {
            // A pair goes in whole and uses up two units: D83D followed by DE00 is kept, while
            // either alone becomes one U+FFFD. A U+FFFD put in by the callers is no surrogate, so
            // it is not counted twice.
            if (i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1])) {
                out.text.append(QChar(u));
                out.text.append(QChar(units[++i]));
                continue;
            }
            out.text.append(QChar::ReplacementCharacter);
            ++out.replaced;
        } else if (QChar::isLowSurrogate(u)) {
            out.text.append(QChar::ReplacementCharacter);
            ++out.replaced;
        } else {
            out.text.append(QChar(u));
        }
    }
}

} // namespace

Decoded fromJet4(const char *data, int size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    std::vector<char16_t> units;
    Decoded out;
    // FF FE marks compressed text, which starts with one byte per character; a zero byte switches
    // to two bytes. FF FE 41 42 00 2D 4E gives A, B, then U+4E2D.
    if (size >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        units.reserve(std::size_t(size));
        bool compressed = true;
        int i = 2;
        while (i < size) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(char16_t(p[i]));
                ++i;
            } else if (i + 1 < size) {
                units.push_back(char16_t(p[i] | (p[i + 1] << 8)));
                i += 2;
            } else {
                units.push_back(char16_t(QChar::ReplacementCharacter)); // half a character at the end
                ++out.replaced;
                break;
            }
        }
    } else {
        units.reserve(std::size_t(size / 2));
        for (int i = 0; i + 1 < size; i += 2)
            units.push_back(char16_t(p[i] | (p[i + 1] << 8)));
        if (size % 2) {
            units.push_back(char16_t(QChar::ReplacementCharacter));
            ++out.replaced;
        }
    }
    appendUnits(out, units);
    return out;
}

Decoded fromCodePage(const char *data, int size, const QByteArray &codePage)
{
    Decoded out;
    if (size <= 0)
        return out;
    iconv_t cd = iconv_open("UTF-16LE", codePage.constData());
    if (cd == iconv_t(-1)) {
        out.text = QString::fromLatin1(data, size);
        return out;
    }
    std::vector<char> buffer(std::size_t(size) * 4 + 16);
    char *in = const_cast<char *>(data);
    std::size_t inLeft = std::size_t(size);
    std::vector<char16_t> units;
    while (inLeft > 0) {
        char *outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const std::size_t produced = buffer.size() - outLeft;
        // Taken before the error is looked at, since iconv has already written what came before
        // the bad byte.
        for (std::size_t i = 0; i + 1 < produced; i += 2)
            units.push_back(char16_t(quint8(buffer[i]) | (quint8(buffer[i + 1]) << 8)));
        if (rc == std::size_t(-1) && (errno == EILSEQ || errno == EINVAL)) {
            // One byte that starts no character of the code page.
            units.push_back(char16_t(QChar::ReplacementCharacter));
            ++out.replaced;
            ++in;
            --inLeft;
            // Puts the converter back in its initial state after the skipped byte. In GBK, 41 FF
            // 42 gives A, U+FFFD, B with one replaced.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else if (rc == std::size_t(-1) && errno != E2BIG) {
            break;
        }
    }
    iconv_close(cd);
    appendUnits(out, units);
    return out;
}

QByteArray jet3CodePage(int headerCodePage)
{
    // Any other value, 1252 as much as 936, is read as GBK.
    switch (headerCodePage) {
    case 932: return "CP932";
    case 949: return "CP949";
    case 950: return "BIG5";
    default: return "GBK";
    }
}

} // namespace JetText
