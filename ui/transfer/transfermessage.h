#pragma once

#include <QString>

#include <functional>

class LedgerError;
class QWidget;

// Message boxes of import and export: the Chinese sentence as plain text,
// a library's own text (TransferError::detail) only as detailed text.
namespace TransferMessage {

// Replaces the message boxes (tests collect the texts instead of blocking);
// an empty handler restores them.
using Handler = std::function<void(const QString &text)>;
void setHandler(Handler handler);

void error(QWidget *parent, const LedgerError &error);
void information(QWidget *parent, const QString &text);

} // namespace TransferMessage
