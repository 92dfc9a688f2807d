#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QString>

// Texts of every kind for the fuzz tests, drawn from one seeded generator,
// so that a run is repeated exactly from its printed seed. The pieces are
// the same for every test; each test mixes them into the texts its fields
// or parameters meet.
class TextMaker {
public:
    explicit TextMaker(quint32 seed) : m_rng(seed) {}

    // A number in [0, n).
    int below(int n) { return int(m_rng.bounded(n)); }
    // True `percent` times in a hundred.
    bool chance(int percent) { return below(100) < percent; }
    template<typename T>
    const T &pick(const QList<T> &list)
    {
        return list[below(int(list.size()))];
    }
    quint64 any64() { return m_rng.generate64(); }
    // The generator itself, for a test's own draws in the same sequence.
    QRandomGenerator &rng() { return m_rng; }

    // Up to `most` blanks of every kind Unicode and C know: space, tab, line
    // ends, form feed, no-break and ideographic spaces, zero widths and the
    // byte order mark.
    QString blanks(int most = 2);
    // `n` UTF-16 code units, lone surrogates and controls included.
    QString codeUnits(int n);
    // `n` code points, `bmpPercent` of them from the first 0x3000.
    QString codePoints(int n, int bmpPercent = 60);
    // `n` CJK ideographs.
    QString chinese(int n);
    // Control characters among digits, up to `most` of them.
    QString controlsAndDigits(int most);
    // One to three insertions, deletions or replacements in `s`, by a code
    // unit or by one of `pieces`.
    QString mutate(QString s, QStringView pieces = u"0123456789+-./ ,e:'");

private:
    QRandomGenerator m_rng;
};
