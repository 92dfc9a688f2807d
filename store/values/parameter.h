#pragma once

#include <QString>
#include <cstdint>

// The value that a parameter text is bound as. A year or month text is
// compared with the integer that year() or month() returns, so it is bound
// as that integer: a whole number, blanks around it allowed ("2024", "07",
// " 7 ", "-3"). Any other text ("abc", "", "2024年", "7; drop table gain")
// throws LedgerError::Kind::BadParameter with a message that quotes the
// text, before anything runs.
std::int64_t parameterValue(const QString &name, const QString &text);
