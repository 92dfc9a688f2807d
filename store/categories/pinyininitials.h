#pragma once

#include <QString>

// The initials of the pinyin of a text, for completion by initials ("买菜"
// -> "mc"): each Han character gives the first letter of its reading by
// ICU's Han-Latin transliterator (its Mandarin readings, from the Unicode
// Unihan data), letters and digits stay as they are (in lower case), and
// everything else is left out. Safe to call from any thread.
namespace PinyinInitials {

QString of(const QString &text);

} // namespace PinyinInitials
