#pragma once

#include <QString>
#include <QVariant>

// What a field of a list holds, which decides how a text a user types into
// it is read and how a stored value is shown. Every editor and the grid go
// through these two functions (by way of Dataset), so a text is read the
// same wherever it was typed.
enum class FieldKind {
    Text,   // one line, kept exactly as typed; empty is NULL
    Memo,   // several lines, kept exactly as typed; empty is NULL
    Amount, // an exact amount of money, kept as its canonical text ("1250.5")
    Date,   // a calendar day, kept as "YYYY-MM-DD" (or with a time of day, as stored)
};

// A typed text read for a field: the value to store, or a refusal.
struct FieldInput {
    QVariant value;  // invalid for NULL
    QString refusal; // empty when the text is accepted; else a message for the user
    bool accepted() const { return refusal.isEmpty(); }
};

namespace FieldKinds {

// Reads what a user typed into a field of this kind.
//  Text, Memo: the text as it is; empty text is NULL.
//  Amount: blanks around it allowed; empty (or only blanks) is NULL; an
//    amount in its canonical text (Money::toText); refused, with a message
//    that quotes the text and says what is wrong, for letters, more than
//    four decimals or an amount beyond the range.
//  Date: blanks around it allowed; empty is NULL; "YYYY-MM-DD", also with
//    one-digit month and day, "/" or "." between the parts, or "YYYYMMDD",
//    stored as "YYYY-MM-DD"; a day with a time of day ("YYYY-MM-DD HH:MM:SS",
//    as ledgers converted from older files hold) is stored in that form.
//    Anything else is refused with a message.
FieldInput read(FieldKind kind, const QString &text);

// The text a user sees for a stored value of this kind; empty for NULL.
// An amount that reads as a number shows in its canonical form (an amount
// another program stored as "1.5e3" shows as "1500"); every other value
// shows as it is stored.
QString shown(FieldKind kind, const QVariant &stored);

} // namespace FieldKinds
