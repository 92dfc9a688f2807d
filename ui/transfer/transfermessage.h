#pragma once

#include <QString>

class LedgerError;
class QWidget;

// Message boxes of import and export: the Chinese sentence as plain text,
// a library's own text (TransferError::detail) only as detailed text.
namespace TransferMessage {

void error(QWidget *parent, const LedgerError &error);
void information(QWidget *parent, const QString &text);

} // namespace TransferMessage
