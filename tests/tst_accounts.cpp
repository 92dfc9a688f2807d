// The family's accounts on both back ends: the default account that holds
// every entry of an older ledger, balances exact on any date, transfers
// that move money without being income or expense, the refusals in
// Chinese, deleting an account that has entries, orphan rows, reconciling.
#include "store/accounts/accountbook.h"
#include "store/accounts/accountspart.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/storeinternal.h"
#include "store/transfer/importaccounts.h"
#include "store/transfer/importwriter.h"
#include "store/transfer/statementfile.h"
#include "store/transfer/statementlayout.h"
#include "store/values/ledgererror.h"
#include "store/values/money.h"
#include "tests/support/backendledger.h"

#include <QTest>

#include <random>

namespace {

// Takes 128 bits because a balance can exceed what a qint64 holds. Comparing the printed form
// means a failing test shows a readable amount, and trailing zeros are dropped: 8400 prints as
// "8400".
QString text(__int128 units) { return Money::toText(units); }

// The result of the parse is dereferenced without a check, so the literal passed in must be a
// valid amount with at most four decimals.
qint64 units(const char *amount) { return *Money::parse(QString::fromUtf8(amount)); }

// A ledger of the back end with the accounts part in place and nothing in
// its tables but the default account.
struct AccountsLedger {
    // Prepares the back end but opens nothing: connection and book stay null until open(). A test
    // can therefore add entries first, and they are then older than the accounts, as in a ledger
    // from before the accounts part.
    explicit AccountsLedger(const QString &backend) : ledger(backend)
    {
        // A constructor cannot end a test, so a back end that could not be prepared is left alone
        // here and its failure is reported by OPEN_LEDGER.
        if (!ledger.failure().isEmpty())
            return;
        // A server already has the accounts tables from its set-up, so rows may be left in them
        // from an earlier test. A ledger file has no such tables before open(), and a DELETE there
        // would fail.
        if (ledger.isServer())
            for (const char *table : {"entry_account", "entry_account_gone", "account_transfer", "payment_account",
                                      "reconciliation", "reconciled_entry"})
                ledger.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // Runs after the tables above are emptied, so that no row still names an account being
        // removed. The default account stays, because entries without a row in entry_account
        // belong to it.
        if (ledger.isServer())
            ledger.exec(QStringLiteral("DELETE FROM account WHERE is_default = 0"));
    }
    // The order matters: the schema step needs the connection, and the book needs the tables which
    // FirstUse creates in a ledger file. The book gets a plain pointer to the connection, so
    // before a second open() the old book must be dropped first, then the old connection.
    void open()
    {
        connection = ledger.open();
        schema = LedgerSchema::bringUpToDate(*connection, {&accountsPart()}, LedgerSchema::Use::FirstUse);
        book = std::make_unique<AccountBook>(connection.get());
    }

    // Members are destroyed in reverse order: the book before the connection it points to, and the
    // connection before the ledger it was opened from. Moving these declarations would change
    // that.
    BackendLedger ledger;
    std::unique_ptr<LedgerConnection> connection;
    LedgerSchema schema;
    std::unique_ptr<AccountBook> book;
};

// A macro and not a function, because QVERIFY2 must return from the test itself when the back end
// is not usable. It also declares a local named backend, so it can stand once in a test, and the
// data function must supply a column of that name.
#define OPEN_LEDGER(name)                                                                                              \
    QFETCH(QString, backend);                                                                                          \
    AccountsLedger name(backend);                                                                                      \
    QVERIFY2(name.ledger.failure().isEmpty(), qPrintable(name.ledger.failure()));

// Turns a refusal into text that can be compared. Other exceptions pass through and fail the test,
// and an action that is accepted gives "(no refusal)", which equals none of the expected messages,
// so a missing refusal shows up as a plain mismatch.
QString refusalOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const LedgerError &e) {
        return e.message();
    }
    return QStringLiteral("(no refusal)");
}

} // namespace

// Each test with a _data function runs once for each of its rows, and those that need a ledger
// build their own AccountsLedger, so no state passes from one run to the next through this class.
class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    // An older ledger's entries, and one another program adds, belong to the
    // default account; balances follow the entries, the transfers and the
    // opening balance, exactly, on any date.
    void balancesOnAnyDate_data() { BackendLedger::addColumn(); }
    void balancesOnAnyDate()
    {
        OPEN_LEDGER(l);
        // The three entries are written before open(), so no account is named for them anywhere.
        // They must still be found under the default account.
        l.ledger.addIncome(QStringLiteral("8500"), QStringLiteral("2026-01-05"), QStringLiteral("工资"), {});
        const qint64 meal =
            l.ledger.addExpense(QStringLiteral("0.1"), QStringLiteral("2026-01-06"), QStringLiteral("菜"), {});
        const qint64 fare =
            l.ledger.addExpense(QStringLiteral("0.2"), QStringLiteral("2026-02-01"), QStringLiteral("车"), {});
        l.open();
        QVERIFY2(l.schema.available("accounts"), qPrintable(l.schema.message()));
        const AccountBook::Account cash = l.book->defaultAccount();
        QCOMPARE(cash.name, QStringLiteral("默认账户"));
        // 8500 − 0.1 − 0.2 = 8499.7. The amounts 0.1 and 0.2 have no exact binary floating-point
        // form, so this would show a sum made with doubles.
        QCOMPARE(text(l.book->balance(cash.id, QDate(2026, 12, 31))), QStringLiteral("8499.7"));

        // The opening balance is negative, as for a card with a debt, and counts from the opening
        // date: the day before it the balance is 0, not -100.05.
        const qint64 card = l.book->addAccount(QStringLiteral("交通银行信用卡"), QStringLiteral("信用卡"),
                                               QStringLiteral("-100.05"), QDate(2026, 1, 1));
        l.book->setAccount(QStringLiteral("expen"), {meal, fare}, card);
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), meal), card);
        QCOMPARE(text(l.book->balance(card, QDate(2025, 12, 31))), QStringLiteral("0"));
        // -100.05 − 0.1 = -100.15. The fare of 1 February is not in it yet; on that day it brings
        // the balance to -100.35, so a balance includes the entries of its own date.
        QCOMPARE(text(l.book->balance(card, QDate(2026, 1, 6))), QStringLiteral("-100.15"));
        QCOMPARE(text(l.book->balance(card, QDate(2026, 2, 1))), QStringLiteral("-100.35"));
        // With 0 as its first argument saveTransfer adds a new transfer. The amount is exactly the
        // card's debt, so the card stands at 0 from 10 February and at -100.35 the day before.
        l.book->saveTransfer(0, cash.id, card, QStringLiteral("100.35"), QDate(2026, 2, 10), QStringLiteral("还款"));
        QCOMPARE(text(l.book->balance(card, QDate(2026, 2, 9))), QStringLiteral("-100.35"));
        QCOMPARE(text(l.book->balance(card, QDate(2026, 2, 10))), QStringLiteral("0"));
        // Both expenses now belong to the card, so the default account holds the whole 8500 less
        // the transfer: 8500 − 100.35 = 8399.65.
        QCOMPARE(text(l.book->balance(cash.id, QDate(2026, 2, 10))), QStringLiteral("8399.65"));
        // A transfer moves money and makes none: the total is as before it.
        QCOMPARE(text(l.book->total(QDate(2026, 2, 10))), QStringLiteral("8399.65"));
        // The day before the transfer the sum is 8500 for the default account and -100.35 for the
        // card, which is the same 8399.65 as after it.
        QCOMPARE(text(l.book->total(QDate(2026, 2, 9))), QStringLiteral("8399.65"));
        // Neither income nor expense: the tables of entries are untouched.
        QCOMPARE(l.ledger.rows(QStringLiteral("SELECT count(*) FROM gain")).front().front(), QStringLiteral("1"));
        QCOMPARE(l.ledger.rows(QStringLiteral("SELECT count(*) FROM expen")).front().front(), QStringLiteral("2"));

        // The month ends of the chart.
        const auto months = l.book->monthEndBalances(QDate(2026, 1, 1), QDate(2026, 3, 1));
        QCOMPARE(months.size(), std::size_t(3));
        QCOMPARE(text(months[0].value(card)), QStringLiteral("-100.15"));
        QCOMPARE(text(months[1].value(card)), QStringLiteral("0"));
        QCOMPARE(text(months[2].value(cash.id)), QStringLiteral("8399.65"));

        // An entry another program adds belongs to the default account, and
        // the balance follows it once the connection sees the change.
        l.ledger.addIncome(QStringLiteral("0.35"), QStringLiteral("2026-03-01"), QStringLiteral("利息"), {});
        // addIncome writes past this connection, so the book cannot know of the new row until the
        // change is announced. The comparison retries while events run: 8399.65 + 0.35 = 8400.
        l.connection->announceChange({QStringLiteral("gain")});
        QTRY_COMPARE(text(l.book->balance(cash.id, QDate(2026, 3, 1))), QStringLiteral("8400"));
    }

    // Opening a ledger file writes nothing: its accounts are made at their
    // first use, after a checked backup; a server has them from its set-up.
    void madeAtFirstUse_data() { BackendLedger::addColumn(); }
    void madeAtFirstUse()
    {
        OPEN_LEDGER(l);
        l.ledger.addExpense(QStringLiteral("12"), QStringLiteral("2026-01-06"), {}, {});
        l.connection = l.ledger.open();
        // Without FirstUse the call reports the state of the part and creates nothing in a ledger
        // file. The checks that follow depend on this, so AccountsLedger::open(), which passes
        // FirstUse, is not used here.
        const LedgerSchema opened = LedgerSchema::bringUpToDate(*l.connection, {&accountsPart()});
        // Nothing to tell about the accounts (other parts of the ledger are
        // not this test's).
        QVERIFY2(!opened.message().contains(QStringLiteral("账户")), qPrintable(opened.message()));
        // The server run ends here: its tables exist already, and the query on sqlite_master below
        // works in a ledger file alone.
        if (l.ledger.isServer()) {
            QVERIFY(opened.available("accounts"));
            return;
        }
        // NotYet goes together with three other signs that the file was left as it was: the part
        // is not available, there is no account table, and no backup was made.
        QCOMPARE(opened.parts()[0].state, LedgerSchema::State::NotYet);
        QVERIFY(!opened.available("accounts"));
        QVERIFY(l.ledger.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'account'")).isEmpty());
        QVERIFY(opened.backupPath().isEmpty());
        // The same call on the same connection, now with FirstUse: it makes a backup and then the
        // tables, with the default account as their single row.
        const LedgerSchema used =
            LedgerSchema::bringUpToDate(*l.connection, {&accountsPart()}, LedgerSchema::Use::FirstUse);
        QVERIFY(used.available("accounts"));
        QVERIFY(used.backupPath().endsWith(QStringLiteral("升级前.mdb")));
        QCOMPARE(l.ledger.rows(QStringLiteral("SELECT name, kind, is_default FROM account")),
                 QList<QStringList>({{QStringLiteral("默认账户"), QStringLiteral("现金"), QStringLiteral("1")}}));
    }

    // Large amounts add up exactly, beyond what one entry holds.
    void balancesAreExact_data() { BackendLedger::addColumn(); }
    void balancesAreExact()
    {
        OPEN_LEDGER(l);
        // 922337203685477.5807 is the greatest qint64 when counted in ten-thousandths, so already
        // the second of these incomes takes the sum beyond 64 bits.
        for (int i = 0; i < 3; ++i)
            l.ledger.addIncome(QStringLiteral("922337203685477.5807"), QStringLiteral("2026-01-05"), {}, {});
        l.ledger.addExpense(QStringLiteral("0.0001"), QStringLiteral("2026-01-05"), {}, {});
        l.open();
        // Three times 922337203685477.5807 is 2767011611056432.7421; less 0.0001 it is
        // 2767011611056432.7420, printed without the last zero. A double could not keep all of
        // these digits.
        QCOMPARE(text(l.book->balance(l.book->defaultAccount().id, QDate(2026, 1, 5))),
                 QStringLiteral("2767011611056432.742"));
    }

    // Each bad input is refused in Chinese, and nothing is written.
    void refusesBadInput_data()
    {
        QTest::addColumn<QString>("backend");
        // This column picks the branch in refusesBadInput() and must match one of the texts
        // compared there. An unknown word runs no action, so the empty message then fails the
        // comparison.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres}) {
            const QByteArray b = backend.toUtf8();
            QTest::newRow(b + " itself") << backend << "itself"
                                         << "转出和转入不能是同一个账户。";
            QTest::newRow(b + " closed") << backend << "closed"
                                         << "账户“旧存折”已停用，不能再记入。如需记入，请先在账户管理中取消停用。";
            QTest::newRow(b + " zero") << backend << "zero"
                                       << "转账金额不能为 0。";
            QTest::newRow(b + " negative") << backend << "negative"
                                           << "转账金额必须大于 0：要反方向转账，请交换转出和转入账户。";
            // One ten-thousandth above the greatest amount that fits in 64 bits. The message
            // repeats the input as typed and names the limit.
            QTest::newRow(b + " range") << backend << "range"
                                        << "转账金额“922337203685477.5808”无法识别：请输入数字，最多四位小数，"
                                           "绝对值不超过 922337203685477.5807。";
            QTest::newRow(b + " opening") << backend << "opening"
                                          << "开户日期 2026-02-01 晚于这个账户最早的一笔记录（2026-01-06）。"
                                             "请把开户日期改为 2026-01-06 或更早。";
            QTest::newRow(b + " entry to closed")
                << backend << "entry"
                << "账户“旧存折”已停用，不能再记入。如需记入，请先在账户管理中取消停用。";
            QTest::newRow(b + " same name") << backend << "name"
                                            << "已经有名为“银行卡”的账户，请换一个名称。";
            QTest::newRow(b + " delete default") << backend << "default"
                                                 << "默认账户不能删除：没有指明账户的记录都记在它名下。可以给它改名。";
        }
    }
    // All cases share one setting: the default account, an open bank account which holds the only
    // expense, and a closed one. One action is tried, then the message is compared and the ledger
    // is checked for traces of it.
    void refusesBadInput()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        OPEN_LEDGER(l);
        const qint64 meal = l.ledger.addExpense(QStringLiteral("12"), QStringLiteral("2026-01-06"), {}, {});
        l.open();
        const qint64 cash = l.book->defaultAccount().id;
        const qint64 bank = l.book->addAccount(QStringLiteral("银行卡"), QStringLiteral("银行卡"));
        const qint64 old = l.book->addAccount(QStringLiteral("旧存折"), QStringLiteral("银行卡"));
        // Accounts are changed by editing a copy and handing it to updateAccount(); setting the
        // flag on the copy alone has no effect on the ledger. The account must be closed before
        // the cases run, as two of them record into it.
        AccountBook::Account closed = *l.book->account(old);
        closed.closed = true;
        l.book->updateAccount(closed);
        // Gives the bank account a record of 2026-01-06, which the opening date case runs into. It
        // is also the placement that must be unchanged at the end.
        l.book->setAccount(QStringLiteral("expen"), {meal}, bank);
        const QString transfers = QStringLiteral("SELECT count(*) FROM account_transfer");
        QString said;
        if (what == QLatin1String("itself"))
            said = refusalOf([&] { l.book->saveTransfer(0, bank, bank, QStringLiteral("5"), QDate(2026, 1, 7), {}); });
        else if (what == QLatin1String("closed"))
            said = refusalOf([&] { l.book->saveTransfer(0, cash, old, QStringLiteral("5"), QDate(2026, 1, 7), {}); });
        else if (what == QLatin1String("zero"))
            said =
                refusalOf([&] { l.book->saveTransfer(0, cash, bank, QStringLiteral("0.00"), QDate(2026, 1, 7), {}); });
        else if (what == QLatin1String("negative"))
            said = refusalOf([&] { l.book->saveTransfer(0, cash, bank, QStringLiteral("-5"), QDate(2026, 1, 7), {}); });
        else if (what == QLatin1String("range"))
            said = refusalOf([&] {
                l.book->saveTransfer(0, cash, bank, QStringLiteral("922337203685477.5808"), QDate(2026, 1, 7), {});
            });
        else if (what == QLatin1String("opening"))
            said = refusalOf([&] {
                AccountBook::Account a = *l.book->account(bank);
                // Later than the expense of 2026-01-06 in this account, which would then lie
                // before the account was opened. The message offers that earliest date as the
                // latest one allowed.
                a.openingDate = QDate(2026, 2, 1);
                l.book->updateAccount(a);
            });
        else if (what == QLatin1String("entry"))
            said = refusalOf([&] { l.book->setAccount(QStringLiteral("expen"), {meal}, old); });
        else if (what == QLatin1String("name"))
            said = refusalOf([&] { l.book->addAccount(QStringLiteral(" 银行卡 "), QStringLiteral("银行卡")); });
        else if (what == QLatin1String("default"))
            said = refusalOf([&] { l.book->deleteAccount(cash, bank); });
        // The message alone does not prove that nothing was written, so the checks after it look
        // for a stored transfer, a moved expense, a changed opening date and an added or deleted
        // account.
        QCOMPARE(said, message);
        QCOMPARE(l.ledger.rows(transfers).front().front(), QStringLiteral("0"));
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), meal), bank);
        QVERIFY(!l.book->account(bank)->openingDate.isValid());
        // The default account, the bank account and the closed one: closing an account does not
        // take it out of the list.
        QCOMPARE(l.book->accounts().size(), 3);
    }

    // Deleting an account with entries asks where they go; they go there,
    // with its transfers, and nothing of it is left behind.
    void deletingAnAccountMovesItsEntries_data() { BackendLedger::addColumn(); }
    // Covers both ways to delete: without a target, which is refused while the account has
    // movements, and with one. The account is first given an expense, an income, a transfer in
    // each direction and a remembered payment text, so that each kind of reference has to move.
    void deletingAnAccountMovesItsEntries()
    {
        OPEN_LEDGER(l);
        const qint64 meal = l.ledger.addExpense(QStringLiteral("12"), QStringLiteral("2026-01-06"), {}, {});
        const qint64 pay = l.ledger.addIncome(QStringLiteral("100"), QStringLiteral("2026-01-05"), {}, {});
        l.open();
        const qint64 cash = l.book->defaultAccount().id;
        const qint64 card = l.book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        const qint64 wallet = l.book->addAccount(QStringLiteral("微信零钱"), QStringLiteral("微信零钱"));
        l.book->setAccount(QStringLiteral("expen"), {meal}, card);
        l.book->setAccount(QStringLiteral("gain"), {pay}, card);
        // The other end of this transfer is the account into which the card is deleted later.
        // After that both ends would be the wallet, so the transfer has to disappear.
        l.book->saveTransfer(0, wallet, card, QStringLiteral("30"), QDate(2026, 1, 8), {});
        l.book->saveTransfer(0, card, cash, QStringLiteral("1"), QDate(2026, 1, 9), {});
        l.book->rememberPayment(QStringLiteral("交通银行信用卡(7449)"), card);

        // One expense, one income and two transfers. The refusal below names the same number.
        QCOMPARE(l.book->movementCount(card), qint64(4));
        QCOMPARE(refusalOf([&] { l.book->deleteAccount(card); }),
                 QStringLiteral("账户“信用卡”还有 4 条记录和转账。请选择把它们转到哪个账户。"));
        QVERIFY(l.book->account(card));
        // The card holds 100 − 12 + 30 − 1 = 117 and the wallet -30, together 87. The transfer of
        // 30 cancels out in this sum, so dropping it must not change the result.
        const __int128 before =
            l.book->balance(card, QDate(2026, 12, 31)) + l.book->balance(wallet, QDate(2026, 12, 31));
        l.book->deleteAccount(card, wallet);
        QVERIFY(!l.book->account(card));
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), meal), wallet);
        QCOMPARE(l.book->accountOf(QStringLiteral("gain"), pay), wallet);
        // The transfer between the two moved nothing within one account.
        QCOMPARE(l.book->transfers().size(), 1);
        QCOMPARE(text(l.book->balance(wallet, QDate(2026, 12, 31))), text(before));
        // The remembered payment text follows the entries to the wallet; otherwise it would name
        // an account that no longer exists.
        QCOMPARE(l.book->paymentAccounts().value(QStringLiteral("交通银行信用卡(7449)")), wallet);
        // Deleting into the default account leaves no rows behind.
        l.book->deleteAccount(wallet, cash);
        QCOMPARE(l.ledger.rows(QStringLiteral("SELECT count(*) FROM entry_account")).front().front(),
                 QStringLiteral("0"));
        // 100 − 12 = 88. The last transfer ran from the wallet to this account and no longer
        // counts, now that both ends are the same.
        QCOMPARE(text(l.book->balance(cash, QDate(2026, 12, 31))), QStringLiteral("88"));
    }

    // A row of entry_account whose entry is gone never counts, and is gone
    // before a new entry can take its key (the file gives a deleted last
    // key to the next entry).
    void orphanRowsNeverCount_data() { BackendLedger::addColumn(); }
    void orphanRowsNeverCount()
    {
        OPEN_LEDGER(l);
        l.ledger.addExpense(QStringLiteral("1"), QStringLiteral("2026-01-06"), {}, {});
        const qint64 last = l.ledger.addExpense(QStringLiteral("12"), QStringLiteral("2026-01-06"), {}, {});
        l.open();
        const qint64 card = l.book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        l.book->setAccount(QStringLiteral("expen"), {last}, card);
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("-12"));
        // Deletes the expense behind the book's back, so its row in entry_account is left without
        // an entry until the announced change is handled.
        l.ledger.exec(QStringLiteral("DELETE FROM expen WHERE id = %1").arg(last));
        l.connection->announceChange({QStringLiteral("expen")});
        QTRY_COMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("0"));
        // Waiting here is needed before the next expense is added: in a ledger file that one gets
        // the same key, and a row still present would put it into the card's account.
        QTRY_COMPARE(l.ledger.rows(QStringLiteral("SELECT count(*) FROM entry_account")).front().front(),
                     QStringLiteral("0"));
        const qint64 again = l.ledger.addExpense(QStringLiteral("7"), QStringLiteral("2026-01-07"), {}, {});
        // Makes sure that the ledger file really gives the key again, without which the checks
        // below would prove nothing about a reused key. A server is not held to this.
        if (!l.ledger.isServer())
            QCOMPARE(again, last);
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), again), l.book->defaultAccount().id);
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("0"));
    }

    // Each change of the accounts is one step of the history: undo takes it
    // back, redo does it again, on both back ends.
    void changesAreUndone_data() { BackendLedger::addColumn(); }
    void changesAreUndone()
    {
        OPEN_LEDGER(l);
        const qint64 meal = l.ledger.addExpense(QStringLiteral("12"), QStringLiteral("2026-01-06"), {}, {});
        l.open();
        LedgerHistory &history = *l.connection->history();
        const qint64 cash = l.book->defaultAccount().id;
        const qint64 card = l.book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        // The label of the newest step is what an undo would take back, so it tells both that the
        // change was recorded and how it is named to the user.
        QCOMPARE(history.nextUndo()->label, QStringLiteral("添加账户“信用卡”"));
        l.book->setAccount(QStringLiteral("expen"), {meal}, card);
        // Brings the card from -12 to 0. The undo below takes back this step alone, which leaves
        // the card at -12 with its expense.
        l.book->saveTransfer(0, cash, card, QStringLiteral("12"), QDate(2026, 1, 7), QStringLiteral("还款"));
        QCOMPARE(history.nextUndo()->label, QStringLiteral("转账 12：默认账户 → 信用卡"));
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("0"));

        history.undo();
        QCOMPARE(l.book->transfers().size(), 0);
        QTRY_COMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("-12"));
        // The steps are now: add the card, move the expense, delete the card. The first undo
        // brings back the card together with its expense, the second returns the expense to the
        // default account, and the redo moves it to the card again.
        l.book->deleteAccount(card, cash);
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), meal), cash);
        history.undo();
        QVERIFY(l.book->account(card));
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), meal), card);
        history.undo();
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), meal), cash);
        history.redo();
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), meal), card);
    }

    // An entry the program deletes keeps its account in the history: undone,
    // it is back in its account; another entry under its key is not.
    void deletedEntryKeepsItsAccount_data() { BackendLedger::addColumn(); }
    void deletedEntryKeepsItsAccount()
    {
        OPEN_LEDGER(l);
        l.ledger.addExpense(QStringLiteral("1"), QStringLiteral("2026-01-05"), {}, {});
        const qint64 meal =
            l.ledger.addExpense(QStringLiteral("12"), QStringLiteral("2026-01-06"), QStringLiteral("面"), {});
        l.open();
        const qint64 card = l.book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        l.book->setAccount(QStringLiteral("expen"), {meal}, card);
        // The connection's own back end is used for writing here, so that the deletion becomes a
        // step of its history and can be undone. Writes through l.ledger play the part of another
        // program instead.
        LedgerBackend &store = StoreInternal::backend(*l.connection);
        // The change is announced after the commit, so that whoever reacts to it reads the final
        // rows. It names the table without the row, which leaves it to the receiver to find out
        // which entry is gone.
        const auto deleteMeal = [&] {
            LedgerBackend::Transaction transaction(store);
            store.run(QStringLiteral("DELETE FROM expen WHERE id = ?"), {meal});
            transaction.commit();
            l.connection->announceChange({QStringLiteral("expen")});
        };
        deleteMeal();
        // The placement is not lost but moves to entry_account_gone, out of reach of balances: the
        // card is at 0 while the row is kept there.
        QTRY_COMPARE(l.ledger.rows(QStringLiteral("SELECT count(*) FROM entry_account_gone")).front().front(),
                     QStringLiteral("1"));
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("0"));
        l.connection->history()->undo();
        // The undo brings back the expense and with it the card's -12. The row set aside must be
        // used up by this, since it would otherwise be kept for an entry that exists again.
        QTRY_COMPARE(l.book->accountOf(QStringLiteral("expen"), meal), card);
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("-12"));
        QCOMPARE(l.ledger.rows(QStringLiteral("SELECT count(*) FROM entry_account_gone")).front().front(),
                 QStringLiteral("0"));

        // Deleted again, and another entry takes its key.
        deleteMeal();
        QTRY_COMPARE(l.ledger.rows(QStringLiteral("SELECT count(*) FROM entry_account_gone")).front().front(),
                     QStringLiteral("1"));
        // Written with the old key but another amount and date, so it is a different expense and
        // not the deleted one coming back. The row set aside is dropped, and the new expense
        // belongs to the default account.
        l.ledger.exec(
            QStringLiteral("INSERT INTO expen (id, 消费金额, 消费日期) VALUES (%1, '7', '2026-01-09')").arg(meal));
        l.connection->announceChange({QStringLiteral("expen")});
        QTRY_COMPARE(l.ledger.rows(QStringLiteral("SELECT count(*) FROM entry_account_gone")).front().front(),
                     QStringLiteral("0"));
        QCOMPARE(l.book->accountOf(QStringLiteral("expen"), meal), l.book->defaultAccount().id);
    }

    // One step that deletes an entry with an account and adds another, so
    // that the number of entries stays: the deleted entry's account is set
    // aside all the same (no later entry can take it), and comes back with
    // the entry when the step is undone. Once by a writer that does not say
    // which rows it changed, then by undo and redo, which do.
    void deleteAndAddInOneStep_data() { BackendLedger::addColumn(); }
    void deleteAndAddInOneStep()
    {
        OPEN_LEDGER(l);
        l.ledger.addExpense(QStringLiteral("1"), QStringLiteral("2026-01-05"), {}, {});
        const qint64 meal =
            l.ledger.addExpense(QStringLiteral("12"), QStringLiteral("2026-01-06"), QStringLiteral("面"), {});
        l.open();
        const qint64 cash = l.book->defaultAccount().id;
        const qint64 card = l.book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        l.book->setAccount(QStringLiteral("expen"), {meal}, card);
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("-12"));
        LedgerBackend &store = StoreInternal::backend(*l.connection);
        {
            LedgerBackend::Transaction transaction(store);
            // Inserting before deleting matters in a ledger file: the other way round the new
            // expense could take the key just freed and look like a changed entry instead of a new
            // one.
            store.run(QStringLiteral("INSERT INTO expen (消费金额, 消费日期) VALUES ('7', '2026-01-09')"));
            store.run(QStringLiteral("DELETE FROM expen WHERE id = ?"), {meal});
            transaction.commit();
            // Names the table alone. The count of expenses is 2 before and after, so comparing
            // counts would not reveal that one was deleted.
            l.connection->announceChange({QStringLiteral("expen")});
        }
        const auto count = [&](const char *table) {
            return l.ledger.rows(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)).front().front();
        };
        QTRY_COMPARE(count("entry_account_gone"), QStringLiteral("1"));
        QCOMPARE(count("entry_account"), QStringLiteral("0"));
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("0"));
        // The expense of 1 and the new one of 7, both without an account of their own: -1 − 7 =
        // -8.
        QCOMPARE(text(l.book->balance(cash, QDate(2026, 12, 31))), QStringLiteral("-8"));

        // One undo reverses both halves: the expense of 7 goes, so the default account is back at
        // -1, and the expense of 12 returns to the card.
        l.connection->history()->undo();
        QTRY_COMPARE(l.book->accountOf(QStringLiteral("expen"), meal), card);
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("-12"));
        QCOMPARE(text(l.book->balance(cash, QDate(2026, 12, 31))), QStringLiteral("-1"));
        QCOMPARE(count("entry_account_gone"), QStringLiteral("0"));

        // The redo deletes the expense again, and its placement must be set aside a second time,
        // just as after the first writing.
        l.connection->history()->redo();
        QTRY_COMPARE(count("entry_account_gone"), QStringLiteral("1"));
        QCOMPARE(count("entry_account"), QStringLiteral("0"));
        QCOMPARE(text(l.book->balance(card, QDate(2026, 12, 31))), QStringLiteral("0"));
        QCOMPARE(text(l.book->balance(cash, QDate(2026, 12, 31))), QStringLiteral("-8"));
    }

    // The balances kept across changes are those a new sum gives: entries
    // added, changed and deleted by a writer that names its rows (as a
    // list's post does), moved between accounts, undone and redone, and now
    // and then a change that names none. A fixed, printed seed.
    void balancesFollowEachChange_data() { BackendLedger::addColumn(); }
    void balancesFollowEachChange()
    {
        OPEN_LEDGER(l);
        // Expenses of 0.25, 1.25 and so on up to 19.25, dated 1 to 20 January, so the first of the
        // days compared below falls in the middle of them.
        for (int i = 0; i < 20; ++i)
            l.ledger.addExpense(QStringLiteral("%1.25").arg(i),
                                QStringLiteral("2026-01-%1").arg(i + 1, 2, 10, QLatin1Char('0')), {}, {});
        l.open();
        const qint64 cash = l.book->defaultAccount().id;
        const qint64 card = l.book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        const qint64 bank =
            l.book->addAccount(QStringLiteral("银行卡"), QStringLiteral("银行卡"), QStringLiteral("10"));
        const QList<qint64> accounts{cash, card, bank};
        // The random dates run from January to April, so a change can show on some of these days
        // and not on others. A kept balance that is moved on the wrong dates is caught that way.
        const QList<QDate> days{QDate(2026, 1, 5), QDate(2026, 1, 31), QDate(2026, 3, 1), QDate(2026, 12, 31)};
        // Compares the book that has lived through all changes with a new one on the same
        // connection, which has nothing kept and must sum the tables. Pending events are handled
        // first, as the kept balances may be waiting for them. Returns the first difference as
        // text, or an empty string.
        const auto same = [&] {
            QCoreApplication::processEvents();
            AccountBook fresh(l.connection.get());
            for (const QDate &day : days)
                for (qint64 a : accounts)
                    if (l.book->balance(a, day) != fresh.balance(a, day))
                        return QStringLiteral("%1 on %2: kept %3, summed %4")
                            .arg(a)
                            .arg(day.toString(Qt::ISODate), text(l.book->balance(a, day)), text(fresh.balance(a, day)));
            return QString();
        };
        // Besides checking the start, this makes the book sum its balances once, so that the steps
        // below act on kept values and not on a first reading.
        QCOMPARE(same(), QString());
        const quint32 seed = 20270104;
        qInfo("seed %u", seed);
        // The standard fixes the numbers std::mt19937 gives for a seed, and they are reduced with
        // a plain remainder rather than a library distribution, whose results may differ between
        // platforms.
        std::mt19937 random(seed);
        LedgerBackend &store = StoreInternal::backend(*l.connection);
        LedgerHistory &history = *l.connection->history();
        const auto ids = [&](const char *table) {
            QList<qint64> list;
            for (const auto &row : store.run(QStringLiteral("SELECT id FROM ") + QLatin1String(table)))
                list << row[0].toLongLong();
            return list;
        };
        for (int step = 0; step < 40; ++step) {
            const char *table = random() % 2 ? "gain" : "expen";
            const QString t = QLatin1String(table);
            const QString amount = t == QLatin1String("gain") ? QStringLiteral("本次进帐") : QStringLiteral("消费金额");
            const QString date = t == QLatin1String("gain") ? QStringLiteral("进帐时间") : QStringLiteral("消费日期");
            const QList<qint64> present = ids(table);
            // 0 stands for an empty table; the cases that need an existing entry test for it and
            // then do nothing in that step.
            const qint64 some = present.isEmpty() ? 0 : present[qsizetype(random() % present.size())];
            // The fraction is padded to four digits: 37 and 42 give 37.0042, not 37.42. The
            // amounts thus use all decimals and range from 0.0000 to 499.9999.
            const QString newAmount =
                QStringLiteral("%1.%2").arg(random() % 500).arg(random() % 10000, 4, 10, QLatin1Char('0'));
            // Adds 0 to 119 days to 1 January, so the last possible date is 30 April 2026.
            const QString newDate = QDate(2026, 1, 1).addDays(random() % 120).toString(Qt::ISODate);
            const auto write = [&](const QString &sql, const std::vector<QVariant> &values, bool named) {
                LedgerBackend::Transaction transaction(store);
                const auto rows = store.run(sql, values);
                transaction.commit();
                // An INSERT returns the key of its new row through RETURNING. UPDATE and DELETE
                // return no rows here, and the key is then that of the chosen entry.
                const qint64 key = rows.empty() ? some : rows.front().front().toLongLong();
                if (named)
                    l.connection->announceRowChange(t, {key});
                else
                    l.connection->announceChange({t});
            };
            // About one write in eight names just its table, so that both ways of keeping the
            // balances alternate within one run, each starting from what the other left.
            const bool named = random() % 8 != 0;
            switch (random() % 6) {
            case 0:
                write(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?) RETURNING id").arg(t, amount, date),
                      {newAmount, newDate}, named);
                break;
            case 1:
                if (some)
                    write(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE id = ?").arg(t, amount, date),
                          {newAmount, newDate, some}, named);
                break;
            case 2:
                if (some)
                    write(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(t), {some}, named);
                break;
            case 3:
                if (some)
                    l.book->setAccount(t, {some}, accounts[qsizetype(random() % accounts.size())]);
                break;
            case 4:
                // Steps may be taken back here that were made before the loop, such as the adding
                // of an account. With nothing left to undo the step passes without a change.
                if (history.nextUndo())
                    history.undo();
                break;
            default:
                if (history.nextRedo())
                    history.redo();
                break;
            }
            // Checked after each step and not at the end, so a failure names the step that broke
            // the balances and later changes cannot hide it.
            const QString problem = same();
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(problem)));
        }
    }

    // Reconciling: the difference to the bank, the entries since the last
    // reconciliation, marked once it matches; a later change is flagged.
    void reconciles_data() { BackendLedger::addColumn(); }
    void reconciles()
    {
        OPEN_LEDGER(l);
        const qint64 pay = l.ledger.addIncome(QStringLiteral("100"), QStringLiteral("2026-01-05"), {}, {});
        const qint64 meal = l.ledger.addExpense(QStringLiteral("12.5"), QStringLiteral("2026-01-06"), {}, {});
        const qint64 later = l.ledger.addExpense(QStringLiteral("3"), QStringLiteral("2026-01-20"), {}, {});
        l.open();
        const qint64 bank =
            l.book->addAccount(QStringLiteral("中国银行(1234)"), QStringLiteral("银行卡"), QStringLiteral("50"));
        l.book->setAccount(QStringLiteral("gain"), {pay}, bank);
        l.book->setAccount(QStringLiteral("expen"), {meal, later}, bank);
        const qint64 cash = l.book->defaultAccount().id;
        l.book->saveTransfer(0, bank, cash, QStringLiteral("20"), QDate(2026, 1, 7), {});

        // The balance on 10 January is 50 + 100 − 12.5 − 20 = 117.5. The difference is the bank's
        // figure less the ledger's, 118 − 117.5 = 0.5, so a positive one means that the bank shows
        // more.
        AccountBook::ReconcileCheck check = l.book->checkReconcile(bank, QDate(2026, 1, 10), units("118"));
        QCOMPARE(text(check.ledgerBalance), QStringLiteral("117.5"));
        QCOMPARE(text(check.difference), QStringLiteral("0.5"));
        QVERIFY(!check.last);
        // The income, the first expense and the transfer; the expense of 20 January lies after the
        // date checked.
        QCOMPARE(check.unreconciled.size(), 3);
        QCOMPARE(refusalOf([&] { l.book->reconcile(bank, QDate(2026, 1, 10), units("118")); }),
                 QStringLiteral("账户“中国银行(1234)”在 2026-01-10 的余额是 117.5，银行显示 118，相差 0.5。"
                                "找到差额的原因并改正后再核对。"));
        // A refused reconciliation leaves no mark, so the three movements are still open for the
        // next attempt.
        QVERIFY(!l.book->lastReconciliation(bank));

        l.book->reconcile(bank, QDate(2026, 1, 10), units("117.5"));
        QCOMPARE(l.book->lastReconciliation(bank)->date, QDate(2026, 1, 10));
        // 117.5 − 3 = 114.5, so the figures agree. What was marked on 10 January is no longer
        // listed, which leaves the expense of 20 January.
        check = l.book->checkReconcile(bank, QDate(2026, 1, 31), units("114.5"));
        QCOMPARE(check.difference, __int128(0));
        QCOMPARE(check.unreconciled.size(), 1);
        QCOMPARE(check.unreconciled.front().id, later);
        QVERIFY(l.book->changedSinceReconciled().isEmpty());

        // Another program changes a reconciled entry, one is moved, one deleted.
        l.ledger.exec(QStringLiteral("UPDATE expen SET 消费金额 = '13' WHERE id = %1").arg(meal));
        l.book->setAccount(QStringLiteral("gain"), {pay}, cash);
        const auto flagged = l.book->changedSinceReconciled(bank);
        // The order is relied on below: the income first, then the expense, and after the deletion
        // that follows, the transfer as the third.
        QCOMPARE(flagged.size(), 2);
        QCOMPARE(flagged[0].table, QStringLiteral("gain"));
        QCOMPARE(flagged[0].what, QStringLiteral("已移到其他账户"));
        QCOMPARE(flagged[1].id, meal);
        QCOMPARE(flagged[1].what, QStringLiteral("金额由 12.5 改为 13"));
        l.book->deleteTransfer(l.book->transfers().front().id);
        QCOMPARE(l.book->changedSinceReconciled(bank).size(), 3);
        QCOMPARE(l.book->changedSinceReconciled(bank)[2].what, QStringLiteral("已删除"));
    }

    // The neutral rows that move money between the family's own accounts
    // are proposed as transfers, each with its two ends and its reason.
    void statementsProposeTransfers_data()
    {
        QTest::addColumn<QString>("file");
        // Each text has the amount, both ends and the reason, in the order of the rows in the
        // statement, since the lists are compared item by item.
        QTest::addColumn<QStringList>("proposed");
        QTest::newRow("alipay")
            << "alipay_utf8.csv"
            << QStringList{"1000 余额→余额宝 自己账户之间的转账（转入余额宝）：从“余额”到“余额宝”，不计收支",
                           "2000 余额→信用卡 自己账户之间的转账（信用卡还款）：从“余额”到“信用卡”，不计收支"};
        QTest::newRow("wechat") << "wechat_utf8_bom.csv"
                                << QStringList{
                                       "500 零钱→零钱通 自己账户之间的转账（转入零钱通）：从“零钱”到“零钱通”，不计收支",
                                       "100 零钱→银行卡 自己账户之间的转账（提现）：从“零钱”到“银行卡”，不计收支"};
    }
    void statementsProposeTransfers()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, proposed);
        // LEDGORA_STATEMENT_FIXTURES must be defined as a string literal for the build, because it
        // is joined with the "/" at compile time.
        ImportPlan plan = StatementLayout::recognise(
            StatementFile::load(QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/") + file).sheet);
        // Without accounts the rows are left out as before.
        QStringList neutral;
        // Collects a "1" for each row with a source account that is left out as neutral and not
        // ticked, and a "0" otherwise. Comparing with a list of ones checks both the state of
        // these rows and their number.
        for (const ImportRow &r : plan.rows)
            if (!r.transferFrom.isEmpty())
                neutral << QString::number(int(r.leftOut == LeftOut::Neutral && !r.ticked));
        QCOMPARE(neutral, QStringList(proposed.size(), QStringLiteral("1")));
        // The empty second argument means that no transfer has been imported before, so none of
        // the rows can be taken for a duplicate.
        ImportAccounts::proposeTransfers(plan, {});
        QStringList seen;
        for (const ImportRow &r : plan.rows)
            if (r.asTransfer) {
                // As a transfer the row takes part in the import, whereas the same row was left
                // out and unticked a moment ago.
                QVERIFY(r.ticked);
                QCOMPARE(ImportText::whereItGoes(r), QStringLiteral("转账"));
                seen << QStringLiteral("%1 %2→%3 %4")
                            .arg(Money::toText(r.units), r.transferFrom, r.transferTo, r.reason);
            }
        QCOMPARE(seen, proposed);
        const ImportWriter::Summary summary = ImportWriter::summarize(plan);
        QCOMPARE(summary.transfers.count, int(proposed.size()));
    }

    // An import puts each entry into the account of its payment text and
    // writes the moves as transfers, in one step; imported again, the
    // transfers are duplicates.
    void importsIntoAccounts_data() { BackendLedger::addColumn(); }
    void importsIntoAccounts()
    {
        OPEN_LEDGER(l);
        l.open();
        const qint64 wallet = l.book->addAccount(QStringLiteral("支付宝余额"), QStringLiteral("支付宝"));
        const qint64 card = l.book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        const qint64 huabei = l.book->addAccount(QStringLiteral("花呗"), QStringLiteral("信用卡"));
        const qint64 fund = l.book->addAccount(QStringLiteral("余额宝"), QStringLiteral("理财"));
        const qint64 bank = l.book->addAccount(QStringLiteral("银行卡"), QStringLiteral("银行卡"));
        // Builds the plan as for a fresh reading of the file. The keys of the transfers imported
        // so far are taken at the time of the call, so the same lambda gives new transfers before
        // the import and duplicates after it.
        const auto planOf = [&] {
            ImportPlan plan = StatementLayout::recognise(
                StatementFile::load(QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/alipay_utf8.csv")).sheet);
            ImportWriter::markDuplicates(*l.connection, plan);
            ImportAccounts::proposeTransfers(plan, l.book->importedTransferKeys());
            return plan;
        };
        ImportPlan plan = planOf();
        QCOMPARE(ImportAccounts::paymentTexts(plan), QStringList({"余额", "花呗", "余额宝", "银行卡", "信用卡"}));
        // Within this loop text is the payment text and hides the helper function of the same
        // name. The accounts need not be named like the texts: "余额" leads to the account "支付宝余额".
        for (const auto &[text, id] : std::vector<std::pair<QString, qint64>>{
                 {"余额", wallet}, {"花呗", huabei}, {"余额宝", fund}, {"银行卡", bank}, {"信用卡", card}})
            l.book->rememberPayment(text, id);
        // The plan gets a copy of the assignments, so it is filled in after they have been
        // remembered and before the import is written.
        plan.paymentAccounts = l.book->paymentAccounts();
        // Summed before the import, and kept across it entry by entry.
        QCOMPARE(text(l.book->balance(wallet, QDate(2024, 12, 31))), QStringLiteral("0"));
        // The book is passed along so that the entries can be put into accounts and the two moves
        // written as transfers.
        const ImportWriter::Summary s = ImportWriter::write(*l.connection, plan, {}, l.book.get());
        QCOMPARE(s.transfers.count, 2);
        QVERIFY2(s.text().contains(QStringLiteral("另有转账 2 笔，共 3000.00 元，记在自己的账户之间，不计收支。")),
                 qPrintable(s.text()));
        QCOMPARE(l.connection->history()->nextUndo()->label, QStringLiteral("导入支付宝账单 6 笔"));
        const QDate end(2024, 12, 31);
        // Retries until the balances have followed the import. The four other accounts of the
        // statement are then compared directly.
        QTRY_COMPARE(text(l.book->balance(huabei, end)), QStringLiteral("-28.16"));
        QCOMPARE(text(l.book->balance(bank, end)), QStringLiteral("-1234.56"));
        QCOMPARE(text(l.book->balance(card, end)), QStringLiteral("2000"));
        QCOMPARE(text(l.book->balance(fund, end)), QStringLiteral("1000"));
        // 8500 in, 300 − 120.5 out, 1000 and 2000 moved away.
        QCOMPARE(text(l.book->balance(wallet, end)), QStringLiteral("5320.5"));
        // Nothing is left in the default account, so each imported payment text found its account.
        QCOMPARE(text(l.book->balance(l.book->defaultAccount().id, end)), QStringLiteral("0"));

        ImportPlan again = planOf();
        // Each row adds 1 if it is a transfer, marked as a duplicate and unticked, all three at
        // once. Both moves must be, or a second import would move the money again.
        int duplicates = 0;
        for (const ImportRow &r : again.rows)
            duplicates += r.asTransfer && r.leftOut == LeftOut::Duplicate && !r.ticked;
        QCOMPARE(duplicates, 2);

        // Undone, the import takes its accounts and transfers with it.
        l.connection->history()->undo();
        QCOMPARE(l.book->transfers().size(), 0);
        QTRY_COMPARE(text(l.book->balance(wallet, end)), QStringLiteral("0"));
    }

    // What a statement's payment text stands for is remembered in the ledger.
    void remembersPaymentTexts_data() { BackendLedger::addColumn(); }
    void remembersPaymentTexts()
    {
        OPEN_LEDGER(l);
        l.open();
        const qint64 card = l.book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        l.book->rememberPayment(QStringLiteral("交通银行信用卡(7449)"), card);
        l.book->rememberPayment(QStringLiteral("零钱"), l.book->defaultAccount().id);
        // Remembering the same text again replaces its account, which is why the map below has two
        // items and not three.
        l.book->rememberPayment(QStringLiteral("零钱"), card);
        // The book goes first because it holds a plain pointer to the connection. With both gone
        // nothing remains in memory, so what the new book finds after open() was read from the
        // ledger.
        l.book.reset();
        l.connection.reset();
        l.open();
        const QHash<QString, qint64> map = l.book->paymentAccounts();
        QCOMPARE(map.size(), 2);
        QCOMPARE(map.value(QStringLiteral("交通银行信用卡(7449)")), card);
        QCOMPARE(map.value(QStringLiteral("零钱")), card);
    }
};

// Runs the tests under a QCoreApplication, without a display; the retrying comparisons and
// processEvents() need its event handling. The moc include after it is required because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
