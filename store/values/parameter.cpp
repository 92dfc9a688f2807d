/*
 * Reads a parameter text as a signed 64-bit integer in one pass, gathering the magnitude unsigned
 * and applying the sign last.
 */
#include "parameter.h"

#include "ledgererror.h"
#include "messagetext.h"
#include "store/messages/message.h"

std::int64_t parameterValue(const QString &name, const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    const int firstDigit = i;
    // Every whole number of the int64 range is taken, down to INT64_MIN.
    const std::uint64_t limit = std::uint64_t(INT64_MAX) + (negative ? 1 : 0);
    std::uint64_t v = 0;
    bool tooLarge = false;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        const std::uint64_t digit = std::uint64_t(t[i].unicode() - u'0');
        // Tested before multiplying, so v never wraps: for a positive text, 922337203685477580 may
        // still take a 7 but not an 8.
        if (v > (limit - digit) / 10)
            tooLarge = true;
        else
            v = v * 10 + digit;
    }
    // No digits covers "" and a lone "-"; a stop before the end covers "7;".
    if (i == firstDigit || i != t.size() || tooLarge) {
        throw LedgerError(LedgerError::Kind::BadParameter,
                          Message{MessageId::ParameterNotWholeNumber, {quotedText(text), name}});
    }
    // The magnitude 2^63 has no positive int64 to negate, so it is returned directly.
    if (negative)
        return v == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(v);
    return std::int64_t(v);
}
