#pragma once

#include "store/messages/message.h"
#include "store/values/ledgererror.h"

#include <QString>

// A statement or export file that cannot be read or written. message() is a
// complete sentence for the user (report() its message); detail() holds a library's own
// (often English) text, for a message box's detailed text only.
class TransferError : public LedgerError {
public:
    explicit TransferError(Message report, const QString &detail = QString())
        : LedgerError(Kind::BadValue, std::move(report), detail)
    {
    }
    explicit TransferError(const QString &message, const QString &detail = QString())
        : LedgerError(Kind::BadValue, message, detail)
    {
    }
};
