#pragma once

#include "store/messages/message.h"

#include <QString>
#include <stdexcept>

// The one error type of the store. Every failure of the store reaches its
// caller as a LedgerError: kind() lets a caller (or a test) tell faults apart
// without reading the text, report() says what happened as a message id and
// its data (which file, which text), and message() is that report composed
// as a complete sentence in the user's language (store/messages), the same
// for the command line and the window. detail() holds what the database itself said, in its
// own (English) words, for a message box's details; it is empty for faults
// the program found by itself.
class LedgerError : public std::runtime_error {
public:
    enum class Kind {
        FileNotFound,  // the database file does not exist
        NotAFile,      // a folder (or other non-file) stands in its place
        AccessFile,    // a Microsoft Access (Jet) database, not ours
        NotALedger,    // not an SQLite database, or damaged
        MissingTable,  // gain or expen is missing
        MissingColumn, // a table lacks one of its four columns
        ReadOnly,      // the file or its folder cannot be written
        Busy,          // another program holds the lock past the timeout
        Replaced,      // the open file was replaced, moved or deleted by someone else
        Conflict,      // the row was changed or deleted elsewhere
        DiskFull,      // no room to write the change
        BadParameter,  // a parameter text is not a whole number
        BadValue,      // a value that a column or field cannot take
        State,         // an operation that the dataset's state does not allow
        Database,      // any other error that the database reports
        Unreachable,   // the ledger's server cannot be reached, or the connection was lost
        Login,         // the server refused the login: a password is needed or wrong
        Denied,        // the server does not let this user do that
        Cancelled,     // the user cancelled a long operation; nothing was written
    };

    // An error with its message composed by the store's messages.
    LedgerError(Kind kind, Message report, const QString &detail = QString()) : LedgerError(kind, report.text(), detail)
    {
        m_report = std::move(report);
    }
    // An error whose sentence was composed by the caller, from messages of
    // its own (report().id is MessageId::None).
    LedgerError(Kind kind, const QString &message, const QString &detail = QString())
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_detail(detail)
    {
    }

    Kind kind() const noexcept { return m_kind; }
    const QString &message() const noexcept { return m_message; }
    const QString &detail() const noexcept { return m_detail; }
    const Message &report() const noexcept { return m_report; }

private:
    Kind m_kind;
    Message m_report;
    QString m_message;
    QString m_detail;
};
