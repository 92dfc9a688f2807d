/*
 * Builds random strings for fuzz tests, drawing from the one generator m_rng. The order and number
 * of draws therefore decide the result: one draw more or less changes what follows for the same
 * seed.
 */
#include "textmaker.h"

#include <iterator>

QString TextMaker::blanks(int most)
{
    // The plain space fills three of the 15 places, so it turns up more often than the rest.
    static const char16_t Blanks[] = {u' ',   u' ',   u' ',   u'\t',  u'\n',  u'\r',  u'\v', u'\f',
                                      0x00a0, 0x3000, 0x2007, 0x0085, 0x2028, 0x200b, 0xfeff};
    QString s;
    for (int i = 0, n = chance(70) ? 0 : 1 + below(most); i < n; ++i)
        s += QChar(Blanks[below(int(std::size(Blanks)))]);
    return s;
}

QString TextMaker::codeUnits(int n)
{
    QString s(n, Qt::Uninitialized);
    for (QChar &c : s)
        c = QChar(char16_t(m_rng.bounded(0x10000)));
    return s;
}

QString TextMaker::codePoints(int n, int bmpPercent)
{
    QString s;
    for (int i = 0; i < n; ++i) {
        char32_t c;
        // Surrogates are drawn again, since alone they are no code points.
        do
            c = chance(bmpPercent) ? char32_t(m_rng.bounded(0x3000)) : char32_t(m_rng.bounded(0x110000));
        while (c >= 0xd800 && c <= 0xdfff);
        s += QString::fromUcs4(&c, 1);
    }
    return s;
}

QString TextMaker::chinese(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(char16_t(0x4e00 + m_rng.bounded(0x5200)));
    return s;
}

QString TextMaker::controlsAndDigits(int most)
{
    QString s;
    for (int i = 0, n = below(most); i < n; ++i)
        s += chance(50) ? QChar(char16_t(chance(90) ? below(32) : 0x7f + below(0x21))) : QChar(u'0' + below(10));
    return s;
}

QString TextMaker::mutate(QString s, QStringView pieces)
{
    for (int i = 0, n = 1 + below(3); i < n; ++i) {
        // `at` may equal the length: an insertion then appends, while the other two cases have no
        // character to change and skip it.
        const qsizetype at = s.isEmpty() ? 0 : below(int(s.size()) + 1);
        const QString piece = chance(50) ? codeUnits(1) : QString(pieces[below(int(pieces.size()))]);
        switch (below(3)) {
        case 0: s.insert(at, piece); break;
        case 1:
            if (at < s.size())
                s.remove(at, 1);
            break;
        default:
            if (at < s.size())
                s.replace(at, 1, piece);
            break;
        }
    }
    return s;
}
