#pragma once

#include <QString>

#include <optional>

class AccountBook;
class QWidget;

// Asks which of the family's accounts a statement's payment text stands
// for ("交通银行信用卡(7449)", "零钱"), once per text: the open accounts, and
// "新建账户“…”" to add one of that name. The answer is remembered in the
// ledger by the caller.
namespace PaymentAccountQuestion {

// The account chosen (made when a new one was chosen), or nothing when the
// user cancelled. Throws LedgerError when a new account cannot be made.
std::optional<qint64> ask(QWidget *parent, AccountBook &accounts, const QString &text);

} // namespace PaymentAccountQuestion
