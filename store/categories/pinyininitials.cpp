/*
 * Turns a text into lower-case initials one code point at a time: ASCII is handled directly, Han
 * characters go through ICU, and each initial found is cached for the life of the program. of()
 * holds the lock for the whole text, since any lookup may use the transliterator or add to the
 * cache.
 */
#include "pinyininitials.h"

#include <QHash>
#include <QMutex>

#include <memory>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace PinyinInitials {

namespace {

// The transliterator is costly to make and not safe to share between
// threads: one, behind a lock, with each character's initial kept.
struct Readings {
    QMutex lock;
    std::unique_ptr<icu::Transliterator> transliterator;
    QHash<char32_t, QChar> initials;

    Readings()
    {
        UErrorCode status = U_ZERO_ERROR;
        transliterator.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        // Without a transliterator initialOf() gives a null QChar, and of() leaves Han characters
        // out instead of failing.
        if (U_FAILURE(status))
            transliterator.reset();
    }

    QChar initialOf(char32_t c)
    {
        const auto known = initials.constFind(c);
        if (known != initials.cend())
            return *known;
        QChar initial;
        if (transliterator) {
            icu::UnicodeString text{UChar32(c)};
            transliterator->transliterate(text);
            for (int i = 0; i < text.length(); ++i) {
                const QChar latin(text.charAt(i));
                if (latin.isLetter() && latin.unicode() < 128) {
                    initial = latin.toLower();
                    break;
                }
            }
        }
        // A null initial is kept too, so a character without a reading is transliterated only
        // once.
        initials.insert(c, initial);
        return initial;
    }
};

Readings &readings()
{
    static Readings r;
    return r;
}

} // namespace

QString of(const QString &text)
{
    QString result;
    result.reserve(text.size());
    Readings &r = readings();
    QMutexLocker locker(&r.lock);
    // Whole code points are needed: a Han character beyond U+FFFF takes two QChars, and neither
    // half can be looked up alone.
    for (const char32_t c : text.toUcs4()) {
        if (c < 128) {
            const QChar ascii{char16_t(c)};
            if (ascii.isLetterOrNumber())
                result += ascii.toLower();
            continue;
        }
        if (QChar::script(c) != QChar::Script_Han)
            continue;
        if (const QChar initial = r.initialOf(c); !initial.isNull())
            result += initial;
    }
    return result;
}

} // namespace PinyinInitials
