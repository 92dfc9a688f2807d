/*
 * Turns a statement's payment text into an account id by letting the user pick from a list. ask()
 * fills two parallel lists, names and ids, where the id 0 marks the choice that creates an
 * account. Only that choice uses kindOf().
 */
#include "paymentaccountquestion.h"

#include "store/accounts/accountbook.h"

#include <QInputDialog>
#include <QRegularExpression>

namespace PaymentAccountQuestion {

namespace {

// The kind a new account of this text most likely is.
QString kindOf(const QString &text)
{
    // The first match wins, so the order counts: "余额宝" must be tested before "余额", which it
    // contains, and "交通银行信用卡(7449)" is taken as a credit card before "银行" is looked for.
    if (text.contains(QStringLiteral("信用卡")) || text.contains(QStringLiteral("花呗")))
        return QStringLiteral("信用卡");
    if (text.contains(QStringLiteral("零钱")))
        return QStringLiteral("微信零钱");
    if (text.contains(QStringLiteral("余额宝")) || text.contains(QStringLiteral("理财")))
        return QStringLiteral("理财");
    if (text.contains(QStringLiteral("余额")) || text.contains(QStringLiteral("支付宝")))
        return QStringLiteral("支付宝");
    if (text.contains(QStringLiteral("银行")) || text.contains(QStringLiteral("储蓄卡"))
        || text.contains(QRegularExpression(QStringLiteral("\\(\\d{4}\\)"))))
        return QStringLiteral("银行卡");
    return QStringLiteral("其他");
}

} // namespace

std::optional<qint64> ask(QWidget *parent, AccountBook &accounts, const QString &text)
{
    QStringList choices;
    QList<qint64> ids;
    const bool taken = accounts.accountNamed(text).has_value();
    if (!taken) {
        // Placed first, so that it is the choice preselected in the dialog.
        choices << QObject::tr("新建账户“%1”").arg(text);
        ids << 0;
    }
    for (const AccountBook::Account &a : accounts.accounts())
        if (!a.closed) {
            choices << a.name;
            ids << a.id;
        }
    const QString question =
        QObject::tr("账单中的付款方式“%1”是哪个账户？这次选择会记在账本里，以后的账单不再询问。").arg(text);
    bool ok = false;
    const QString answer =
        QInputDialog::getItem(parent, QObject::tr("付款方式对应的账户"), question, choices, 0, false, &ok);
    // A cancel becomes -1 and leaves before ids is indexed.
    const int chosen = ok ? int(choices.indexOf(answer)) : -1;
    if (chosen < 0 || chosen >= choices.size())
        return std::nullopt;
    if (ids[chosen] != 0)
        return ids[chosen];
    return accounts.addAccount(text, kindOf(text));
}

} // namespace PaymentAccountQuestion
