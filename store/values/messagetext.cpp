/*
 * Shortens quoted text, cutting one UTF-16 unit earlier where the cut would split a surrogate
 * pair.
 */
#include "messagetext.h"

QString quotedText(const QString &text)
{
    constexpr qsizetype Shown = 60;
    if (text.size() <= Shown)
        return text;
    const qsizetype n = text[Shown - 1].isHighSurrogate() ? Shown - 1 : Shown;
    return text.left(n) + QStringLiteral("…");
}
