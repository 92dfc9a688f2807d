#pragma once

#include "messageid.h"

// The one table of the store's words (messagetexts.cpp).
namespace MessageTexts {

// The translation context of every text of the table, for lupdate and
// QCoreApplication::translate().
inline constexpr char Context[] = "LedgerMessages";

// The source text of `id` (Simplified Chinese, the program's own language),
// as the translation system knows it; empty for MessageId::None.
const char *source(MessageId id);

} // namespace MessageTexts
