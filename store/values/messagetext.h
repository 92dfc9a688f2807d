#pragma once

#include <QString>

// What a message quotes of a text the user typed: the whole of a short text,
// the first 60 characters of a long one followed by "…" (a message box cannot
// show a long paste), never half of a character beyond the BMP.
QString quotedText(const QString &text);
