#pragma once

#include "messageid.h"

#include <QString>
#include <QStringList>

// What the store reports: which message (its id) and its data, the texts
// that go into it in order (a file's name, a typed text, a count written
// as digits). The store never holds the words of a message; text() composes
// them from the one table (messagetexts.cpp) in the user's language.
struct Message {
    Message(MessageId id = MessageId::None, QStringList arguments = {}) : id(id), arguments(std::move(arguments)) {}

    MessageId id;
    QStringList arguments;

    // The sentence the user reads: the message's text, translated when a
    // translation is installed, with %1, %2, … replaced by the arguments,
    // the lowest-numbered marker by the first argument, all in one pass
    // (an argument that itself holds "%2" stays as it is).
    QString text() const;
};

// The same for a message built here and now: LedgerMessages::text(MessageId::X, {path}).
namespace LedgerMessages {
QString text(MessageId id, const QStringList &arguments = {});
} // namespace LedgerMessages
