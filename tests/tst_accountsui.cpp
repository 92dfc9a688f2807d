// The accounts' windows on the real main window: the 账户 menu, adding an
// account, a transfer refused and saved, deleting an account that has
// entries, reconciling against the bank and a reconciled entry changed
// later, and the balance chart of the 图表 page.
#include "store/accounts/accountbook.h"
#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/values/money.h"
#include "tests/support/dialoganswers.h"
#include "tests/support/execanswers.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/screenshotmain.h"
#include "tests/support/typing.h"
#include "ui/accounts/accountactions.h"
#include "ui/accounts/accountdialog.h"
#include "ui/accounts/accountfield.h"
#include "ui/accounts/accountswindow.h"
#include "ui/accounts/reconcilewindow.h"
#include "ui/accounts/transferdialog.h"
#include "ui/charts/balancechart.h"
#include "ui/charts/chartspage.h"
#include "ui/common/ledgerparts.h"
#include "ui/grid/dbgrid.h"
#include "ui/grid/gridheader.h"
#include "ui/grid/gridmodel.h"
#include "ui/pages/ledgerpage.h"
#include "ui/transfer/importpreviewdialog.h"
#include "ui/transfer/importpreviewmodel.h"
#include "ui/transfer/transferactions.h"
#include "ui/window/mainwindow.h"

#include <QCompleter>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <QTimer>
#include <optional>

namespace {

// A person answering the import's and the export's dialogs, the file
// dialogs and the import's message boxes (see DialogAnswers).
std::optional<ExecAnswers> previewRuns;
// A person using the accounts' windows.
std::optional<ExecAnswers> accountRuns;
// Filled and emptied inside importAsksForAccounts alone, together with previewRuns there;
// cleanup() empties only accountRuns.
std::optional<BoxAnswers> messageRuns;

// Only the path is copied out of the fixture, so the fixture has to live as long as the window:
// each test declares it first, which makes it the last to be destroyed.
MainWindowOptions options(const LedgerFixture &f)
{
    MainWindowOptions o;
    o.databaseName = f.path();
    // A fixed day keeps the expected balances and the windows' default dates the same whenever the
    // tests run. It lies after all the entries of fill().
    o.today = [] { return QDate(2026, 3, 15); };
    return o;
}

void typeInto(QLineEdit *field, const QString &text) { Typing::retype(field, text); }

// Clicks the real button instead of calling accept(), so the dialog's own wiring is tested too. A
// dialog that refuses its input stays open, and the caller can read its message and press again.
// The dialog must contain a button box with a standard Ok button.
void pressOk(QDialog &dialog)
{
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Reads from the top row down. A cell without an item gives an empty string, so the list has one
// text for each row and positions in it are row numbers.
QStringList column(QTableWidget *table, int column)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r)
        texts << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return texts;
}

// Matches the whole text of the first column, so the default account would need its suffix,
// “默认账户（默认）”. With no match the current cell stays where it was; with several, the last one wins.
// Each row needs an item in its first column.
void selectRow(QTableWidget *table, const QString &first)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0)->text() == first)
            table->setCurrentCell(r, 0);
}

// A ledger of a family: pay and two meals in the default account.
void fill(LedgerFixture &f)
{
    // The expected sums of the tests come from these three. At the end of January the account
    // holds 8500 - 28.16 = 8471.84, and from 6 February 8471.84 - 12.5 = 8459.34. In the new
    // ledger the meals become rows 1 and 2 of expen, the ids the tests use; the pay is not in that
    // table.
    f.addIncome(QStringLiteral("8500"), QStringLiteral("2026-01-05"), QStringLiteral("工资"), {});
    f.addExpense(QStringLiteral("28.16"), QStringLiteral("2026-01-06"), QStringLiteral("午饭"), {});
    f.addExpense(QStringLiteral("12.5"), QStringLiteral("2026-02-06"), QStringLiteral("早饭"), {});
}

} // namespace

// Each test has its own ledger and main window. The handler for an accounts window goes into
// accountRuns before the menu action is triggered, since it runs inside trigger(); what it saw is
// kept in the test's locals and compared after trigger() returns.
class TestAccountsUi : public QObject {
    Q_OBJECT
public:
    // Public but not a slot, so Qt Test does not run it as a test. The folder comes without a
    // closing slash and must exist already, since saving a pixmap creates no folders. A failed
    // QVERIFY leaves the method, and the remaining pictures are not taken.
    void saveScreenshots(const QString &folder)
    {
        LedgerFixture f;
        fill(f);
        MainWindow window(options(f));
        window.show();
        AccountBook *book = window.accountActions()->book();
        // A ledger has no account tables until they are first used. This call makes them with the
        // default account, and each method that works on the book directly makes it before its
        // first change there.
        QVERIFY(window.accountActions()->ensureAvailable());
        // The opening balance is negative, as money is owed on the card. Entry 2 takes 12.5 more
        // and the transfer brings 1000, so from 10 February the card stands at -1200 - 12.5 + 1000
        // = -212.5. The bank balance of -228.16 typed for the pictures is 15.66 below that.
        const qint64 card = book->addAccount(QStringLiteral("交通银行信用卡(7449)"), QStringLiteral("信用卡"),
                                             QStringLiteral("-1200"), QDate(2026, 1, 1));
        book->addAccount(QStringLiteral("微信零钱"), QStringLiteral("微信零钱"), QStringLiteral("300.5"));
        book->setAccount(QStringLiteral("expen"), {2}, card);
        book->saveTransfer(0, book->defaultAccount().id, card, QStringLiteral("1000"), QDate(2026, 2, 10),
                           QStringLiteral("信用卡还款"));
        // Opens nothing itself: it only sets the handler for the window which the next trigger()
        // opens, so the two must stay in pairs. The folder and the name are captured by value
        // because the handler runs after this lambda has returned, when the temporary string
        // behind the name is gone.
        const auto shoot = [&](const QString &name) {
            // Filling the optional again destroys the previous handler first, so a picture is
            // never taken under the name of the one before.
            accountRuns.emplace(ExecAnswers::of<AccountsWindow, TransferDialog, ReconcileWindow>(),
                                ExecAnswers::thenClose([folder, name](QDialog &d) {
                                    d.show();
                                    // Runs the event loop for a while, so that the window is laid
                                    // out and painted before it is grabbed.
                                    QTest::qWait(300);
                                    if (auto *bank = d.findChild<QLineEdit *>(QStringLiteral("bankBalance")))
                                        bank->setText(QStringLiteral("-228.16"));
                                    // One handler serves windows of different kinds, and the
                                    // fields it finds by object name decide what is filled in.
                                    // Here an amount of 0 is refused by accept(), as the "zero"
                                    // row of transfers_data() shows, so the picture has the dialog
                                    // with its message.
                                    if (auto *amount = d.findChild<QLineEdit *>(QStringLiteral("transferAmount"))) {
                                        amount->setText(QStringLiteral("0"));
                                        d.accept();
                                    }
                                    QTest::qWait(200);
                                    d.grab().save(folder + QLatin1Char('/') + name);
                                }));
        };
        shoot(QStringLiteral("accounts-window.png"));
        window.accountActions()->accountsAction()->trigger();
        shoot(QStringLiteral("transfer-dialog.png"));
        window.accountActions()->transferAction()->trigger();
        // This window needs a handler of its own, as the account has to be chosen before the
        // picture: index 1 is the credit card, the first account added after the default one. The
        // plain cast holds because only the reconcile action is triggered while this handler
        // stands.
        accountRuns.emplace(ExecAnswers::of<AccountsWindow, TransferDialog, ReconcileWindow>(),
                            ExecAnswers::thenClose([&](QDialog &d) {
                                auto *w = static_cast<ReconcileWindow *>(&d);
                                w->accountField()->setCurrentIndex(1);
                                w->bankField()->setText(QStringLiteral("-228.16"));
                                d.show();
                                QTest::qWait(300);
                                d.grab().save(folder + QStringLiteral("/reconcile-window.png"));
                            }));
        window.accountActions()->reconcileAction()->trigger();
        // Built directly and never run with exec(), so no handler is needed. The name is already
        // taken by an account added above, and accept() comes before show(), so the picture has
        // the dialog after it has met the duplicate. Being declared after its parent window, it is
        // destroyed before it.
        AccountDialog add(book, std::nullopt, QDate(2026, 3, 15), &window);
        add.nameField()->setText(QStringLiteral("微信零钱"));
        add.accept();
        add.show();
        QTest::qWait(300);
        add.grab().save(folder + QStringLiteral("/account-dialog.png"));
        // Takes the picture without calling importNow() and answers Rejected, so the statement's
        // rows do not turn up in the pictures of the expense page and the chart that follow.
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog>(), [&](QDialog &d) {
            d.resize(1100, 700);
            d.show();
            QTest::qWait(300);
            d.grab().save(folder + QStringLiteral("/import-preview-transfers.png"));
            return int(QDialog::Rejected);
        });
        window.transferActions()->importFile(QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/wechat_utf8_bom.csv"));
        // The handler refers to this method's parameter, so it must not stay behind when the
        // method returns.
        previewRuns.reset();
        window.resize(1000, 640);
        window.pages()->setCurrentWidget(window.expensePage());
        QTest::qWait(300);
        window.grab().save(folder + QStringLiteral("/expense-page-account.png"));
        window.expensePage()->grid()->grab().save(folder + QStringLiteral("/expense-grid-account-column.png"));
        // Counts on the balance chart being the last tab; balanceChart() looks it up by its title
        // instead.
        window.chartsPage()->chartTabs()->setCurrentIndex(window.chartsPage()->chartTabs()->count() - 1);
        window.pages()->setCurrentWidget(window.chartsPage());
        QTest::qWait(500);
        window.grab().save(folder + QStringLiteral("/balance-chart.png"));
    }

private slots:
    // Qt Test calls this after each test and each data row, also after a failure. The handlers in
    // accountRuns hold references to the locals of a test that has ended, so none may be left for
    // the next one.
    void cleanup() { accountRuns.reset(); }

    // The 账户 menu opens the accounts; one added there shows with its
    // balance, the default account holds the older entries.
    void addsAnAccount()
    {
        LedgerFixture f;
        fill(f);
        MainWindow window(options(f));
        QMenu *menu = window.accountActions()->menu();
        QCOMPARE(menu->title(), QStringLiteral("账户(&Z)"));
        // The second menu of the bar is taken by position; the check of its object name makes a
        // change in the order of the menus fail here and not in a puzzling way later.
        QMenu *edit = window.menuBar()->actions()[1]->menu();
        QCOMPARE(edit->objectName(), QStringLiteral("EditMenu"));
        QVERIFY(edit->actions().contains(menu->menuAction()));
        // Opening the ledger wrote nothing; the first use makes the accounts.
        QVERIFY(f.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'account'")).isEmpty());
        // Collected in the handler and compared after trigger(). A QVERIFY or QCOMPARE that fails
        // inside the handler leaves only the handler, not the test, so the comparison at the end
        // also catches a handler that stopped early or never ran.
        QStringList seen;
        accountRuns.emplace(
            ExecAnswers::of<AccountsWindow, TransferDialog, ReconcileWindow>(), ExecAnswers::thenClose([&](QDialog &d) {
                auto *w = qobject_cast<AccountsWindow *>(&d);
                QVERIFY(w);
                QCOMPARE(column(w->accountsTable(), 0), QStringList({QStringLiteral("默认账户（默认）")}));
                // Column 5 is the balance on the day chosen above the table: 8500 - 28.16 - 12.5 =
                // 8459.34 on 15 March.
                QCOMPARE(column(w->accountsTable(), 5), QStringList({QStringLiteral("8459.34")}));
                QCOMPARE(w->dayField()->date(), QDate(2026, 3, 15));
                // The balances on any day.
                w->dayField()->setDate(QDate(2026, 1, 31));
                // The breakfast of 6 February is not counted yet: 8459.34 + 12.5 = 8471.84.
                QCOMPARE(column(w->accountsTable(), 5), QStringList({QStringLiteral("8471.84")}));
                w->dayField()->setDate(QDate(2026, 3, 15));
                // Set before the click because the click does not return until the account dialog
                // is closed; the timer fires in the dialog's own event loop. For the same reason
                // the references it captures are still good when it runs.
                QTimer::singleShot(0, [&] {
                    auto *dialog = w->findChild<AccountDialog *>();
                    QVERIFY(dialog);
                    typeInto(dialog->nameField(), QStringLiteral("招商银行(1234)"));
                    dialog->kindField()->setCurrentText(QStringLiteral("银行卡"));
                    typeInto(dialog->openingField(), QStringLiteral("abc"));
                    // This first Ok has to be refused. Were "abc" accepted, the dialog would close
                    // with no message, and the steps after it would work on a closed dialog.
                    pressOk(*dialog);
                    seen << dialog->problem()->text();
                    typeInto(dialog->openingField(), QStringLiteral("1000.5"));
                    // Now the input is good: the dialog closes, and the click that opened it
                    // returns.
                    pressOk(*dialog);
                });
                QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("addAccount")), Qt::LeftButton);
                // Read once the new account is saved, so the table must have been filled again by
                // itself. The total is 8459.34 + 1000.5 = 9459.84.
                seen << column(w->accountsTable(), 0).join(QLatin1Char('|'))
                     << column(w->accountsTable(), 5).join(QLatin1Char('|')) << w->totalLabel()->text();
            }));
        window.accountActions()->accountsAction()->trigger();
        QCOMPARE(seen, QStringList({QStringLiteral("期初余额“abc”无法识别：请输入数字，最多四位小数，绝对值不超过 "
                                                   "922337203685477.5807。"),
                                    QStringLiteral("默认账户（默认）|招商银行(1234)"),
                                    QStringLiteral("8459.34|1000.50"), QStringLiteral("合计：9459.84")}));
        // The opening balance is stored as it was typed, 1000.5, though the table shows 1000.50.
        // Two rows also prove that the refused attempt stored nothing.
        QCOMPARE(f.rows(QStringLiteral("SELECT name, kind, opening_balance FROM account ORDER BY id")),
                 QList<QVariantList>(
                     {{QStringLiteral("默认账户"), QStringLiteral("现金"), QStringLiteral("0")},
                      {QStringLiteral("招商银行(1234)"), QStringLiteral("银行卡"), QStringLiteral("1000.5")}}));
    }

    // The transfer window refuses in Chinese and keeps what was typed; a
    // good transfer moves the balances and is no entry.
    void transfers_data()
    {
        // Each row runs transfers() once on a ledger of its own. An empty message stands for a
        // transfer that must succeed, and the test derives its other expectations from that:
        // accepted or not, one transfer or none, 1000 or 0 on the card.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("message");
        // The amount is a good one, so the accounts being the same is the only thing left to
        // refuse.
        QTest::newRow("itself") << "5" << true << "转出和转入不能是同一个账户。";
        QTest::newRow("zero") << "0" << false << "转账金额不能为 0。";
        QTest::newRow("empty") << "" << false << "请填写转账金额。";
        // A well-formed number that is too large gets the same message as text that is no number,
        // with the typed text quoted in it.
        QTest::newRow("range") << "1e30" << false
                               << "转账金额“1e30”无法识别：请输入数字，最多四位小数，绝对值不超过 "
                                  "922337203685477.5807。";
        QTest::newRow("good") << "1000" << false << "";
    }
    void transfers()
    {
        QFETCH(QString, amount);
        QFETCH(bool, same);
        QFETCH(QString, message);
        LedgerFixture f;
        fill(f);
        MainWindow window(options(f));
        AccountBook *book = window.accountActions()->book();
        QVERIFY(window.accountActions()->ensureAvailable());
        const qint64 card = book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        QString problem;
        bool accepted = false;
        accountRuns.emplace(ExecAnswers::of<AccountsWindow, TransferDialog, ReconcileWindow>(),
                            ExecAnswers::thenClose([&](QDialog &d) {
                                auto *t = qobject_cast<TransferDialog *>(&d);
                                QVERIFY(t);
                                QCOMPARE(t->fromField()->currentText(), QStringLiteral("默认账户"));
                                // Index 0 is the default account, which the source field already
                                // shows, so it makes a transfer to itself; index 1 is the credit
                                // card.
                                t->toField()->setCurrentIndex(same ? 0 : 1);
                                typeInto(t->amountField(), amount);
                                typeInto(t->remarkField(), QStringLiteral("还款"));
                                pressOk(d);
                                // Asks whether the label would show if the dialog did, since an
                                // accepted dialog is hidden by now and isVisible() would be false
                                // for everything in it. A hidden label gives an empty string,
                                // which is what the good row expects.
                                problem = t->problem()->isVisibleTo(t) ? t->problem()->text() : QString();
                                // Has to be read here, before the handler closes the window. A
                                // dialog that refused still has its initial result, which is not
                                // Accepted.
                                accepted = d.result() == QDialog::Accepted;
                                QCOMPARE(t->amountField()->text(), amount);
                            }));
        window.accountActions()->transferAction()->trigger();
        QCOMPARE(problem, message);
        QCOMPARE(accepted, message.isEmpty());
        // A refused transfer must leave no trace in the book, neither a transfer nor a changed
        // balance.
        QCOMPARE(book->transfers().size(), message.isEmpty() ? 1 : 0);
        QCOMPARE(Money::toText(book->balance(card, QDate(2026, 3, 15))),
                 message.isEmpty() ? QStringLiteral("1000") : QStringLiteral("0"));
        // Still the two meals of fill(): moving money between accounts adds no expense.
        QCOMPARE(f.rows(QStringLiteral("SELECT count(*) FROM expen")).front().front().toInt(), 2);
    }

    // Deleting an account that has entries asks where they go.
    void deletingAsksWhereEntriesGo()
    {
        LedgerFixture f;
        fill(f);
        MainWindow window(options(f));
        AccountBook *book = window.accountActions()->book();
        QVERIFY(window.accountActions()->ensureAvailable());
        const qint64 card = book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        const qint64 wallet = book->addAccount(QStringLiteral("微信零钱"), QStringLiteral("微信零钱"));
        // Moves both meals to the card, while the pay stays in the default account. The card then
        // has exactly the two entries that the question must count.
        book->setAccount(QStringLiteral("expen"), {1, 2}, card);
        QString asked;
        QStringList offered;
        // Where the deleted account's entries go: asked among the other
        // accounts' names.
        DialogAnswers mover([&](QDialog &d) {
            auto *input = qobject_cast<QInputDialog *>(&d);
            // Returning false leaves any other dialog unanswered by this handler; the title tells
            // the question about the entries from other input dialogs.
            if (!input || input->windowTitle() != QStringLiteral("删除账户"))
                return false;
            asked = input->labelText();
            offered = input->comboBoxItems();
            input->setTextValue(QStringLiteral("微信零钱"));
            input->accept();
            return true;
        });
        accountRuns.emplace(
            ExecAnswers::of<AccountsWindow, TransferDialog, ReconcileWindow>(), ExecAnswers::thenClose([&](QDialog &d) {
                auto *w = qobject_cast<AccountsWindow *>(&d);
                // The delete button works on the current row, so the card has to be selected
                // first.
                selectRow(w->accountsTable(), QStringLiteral("信用卡"));
                QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("deleteAccount")), Qt::LeftButton);
                QCOMPARE(column(w->accountsTable(), 0),
                         QStringList({QStringLiteral("默认账户（默认）"), QStringLiteral("微信零钱")}));
            }));
        window.accountActions()->accountsAction()->trigger();
        QCOMPARE(asked, QStringLiteral("账户“信用卡”还有 2 条记录和转账。删除它之前，要把这些记录转到哪个账户？"
                                       "（两个账户之间的转账将一并删除。）"));
        // The account being deleted is not offered, and the default account appears by its bare
        // name, without the suffix it has in the table.
        QCOMPARE(offered, QStringList({QStringLiteral("默认账户"), QStringLiteral("微信零钱")}));
        QCOMPARE(book->accountOf(QStringLiteral("expen"), 2), wallet);
        // Both meals have arrived in the wallet, which began at 0: -28.16 - 12.5 = -40.66.
        QCOMPARE(Money::toText(book->balance(wallet, QDate(2026, 3, 15))), QStringLiteral("-40.66"));
    }

    // Reconciling: the difference shows as the bank's balance is typed;
    // marked once it is 0; an entry changed afterwards is flagged.
    void reconciles()
    {
        LedgerFixture f;
        fill(f);
        MainWindow window(options(f));
        AccountBook *book = window.accountActions()->book();
        QVERIFY(window.accountActions()->ensureAvailable());
        QStringList seen;
        accountRuns.emplace(
            ExecAnswers::of<AccountsWindow, TransferDialog, ReconcileWindow>(), ExecAnswers::thenClose([&](QDialog &d) {
                auto *w = qobject_cast<ReconcileWindow *>(&d);
                QVERIFY(w);
                // The date comes first because it decides which entries count. Up to 31 January
                // these are the pay and the lunch, hence two rows and a ledger balance of 8471.84.
                w->dateField()->setDate(QDate(2026, 1, 31));
                typeInto(w->bankField(), QStringLiteral("8470"));
                // The difference is the bank's balance less the ledger's: 8470 - 8471.84 = -1.84.
                // While it is not 0 the button must be disabled, which is recorded as "0".
                seen << w->ledgerLabel()->text() << w->differenceLabel()->text()
                     << QString::number(w->entriesTable()->rowCount())
                     << QString::number(w->reconcileButton()->isEnabled());
                typeInto(w->bankField(), QStringLiteral("8471.84"));
                seen << w->differenceLabel()->text() << QString::number(w->reconcileButton()->isEnabled());
                QTest::mouseClick(w->reconcileButton(), Qt::LeftButton);
                // The entries just reconciled leave the table, so no row is left, and the label
                // names the day and the balance agreed on.
                seen << w->lastLabel()->text() << QString::number(w->entriesTable()->rowCount());
            }));
        window.accountActions()->reconcileAction()->trigger();
        QCOMPARE(seen,
                 QStringList({QStringLiteral("8471.84"), QStringLiteral("-1.84（银行 − 账本）"), QStringLiteral("2"),
                              QStringLiteral("0"), QStringLiteral("0.00，与银行一致"), QStringLiteral("1"),
                              QStringLiteral("2026-01-31，余额 8471.84"), QStringLiteral("0")}));
        QVERIFY(book->lastReconciliation(book->defaultAccount().id));

        // The sqlite3 shell changes a reconciled meal afterwards.
        f.exec(QStringLiteral("UPDATE expen SET 消费金额 = '29' WHERE id = 1"));
        // The update goes through the fixture and not through the window's own editing, so the
        // change can only be found by comparing the entry with what was reconciled.
        QString flagged;
        accountRuns.emplace(ExecAnswers::of<AccountsWindow, TransferDialog, ReconcileWindow>(),
                            ExecAnswers::thenClose([&](QDialog &d) {
                                auto *w = qobject_cast<ReconcileWindow *>(&d);
                                flagged = w->flaggedLabel()->isVisibleTo(w) ? w->flaggedLabel()->text() : QString();
                            }));
        window.accountActions()->reconcileAction()->trigger();
        // The message gives the old amount as well as the new one, so reconciling must have kept
        // the 28.16 that the update overwrote.
        QCOMPARE(flagged, QStringLiteral("已核对的消费（编号 1）之后被改动：金额由 28.16 改为 29"));
    }

    // An import asks once for each new payment text, remembers the answer,
    // and shows the moves between the family's accounts as transfers.
    void importAsksForAccounts()
    {
        // Left empty on purpose of the sums: without fill() the balances below come from the
        // imported statement alone.
        LedgerFixture f;
        MainWindow window(options(f));
        QVERIFY(window.accountActions()->ensureAvailable());
        AccountBook *book = window.accountActions()->book();
        QStringList told;
        messageRuns.emplace(BoxAnswers::notices(), [&](const QString &text, const QString &) {
            told << text;
            return true;
        });
        QStringList asked;
        // The question names the statement's text; a new account of that
        // name is offered first.
        DialogAnswers question([&](QDialog &d) {
            auto *input = qobject_cast<QInputDialog *>(&d);
            if (!input)
                return false;
            const QString label = input->labelText();
            // Cuts out the text between the first “ and the next ”. The 1 added to the position
            // skips the opening mark, so a label containing “花呗” gives 花呗.
            const qsizetype from = label.indexOf(QStringLiteral("“")) + 1;
            const QString text = label.mid(from, label.indexOf(QStringLiteral("”"), from) - from);
            asked << text;
            // If a new account of that name is not the first choice, the question is cancelled. No
            // account is then made for that text, and the checks after the import fail instead of
            // passing with a wrong account.
            if (input->comboBoxItems().value(0) != QStringLiteral("新建账户“%1”").arg(text)) {
                input->reject();
                return true;
            }
            input->setTextValue(input->comboBoxItems().first());
            input->accept();
            return true;
        });
        QStringList where;
        QString result;
        // Serves both imports of this test, which is why the list of transfers is emptied at its
        // start. It has to return a dialog result, so QVERIFY and QCOMPARE, which leave with a
        // plain return, do not fit here; a failed step returns Rejected before the result text is
        // set.
        previewRuns.emplace(ExecAnswers::of<ImportPreviewDialog>(), [&](QDialog &d) {
            auto *preview = static_cast<ImportPreviewDialog *>(&d);
            where.clear();
            // Keeps only the rows planned as transfers, each as its destination and its reason
            // with a space between, the form compared below.
            for (int r = 0; r < preview->model()->rowCount(); ++r)
                if (preview->model()->plan().rows[std::size_t(r)].asTransfer)
                    where << preview->model()->data(preview->model()->index(r, ImportPreviewModel::Where)).toString()
                                 + QLatin1Char(' ')
                                 + preview->model()
                                       ->data(preview->model()->index(r, ImportPreviewModel::Reason))
                                       .toString();
            // A transfer may be sent as an expense and back.
            ImportPreviewModel *model = preview->model();
            for (int r = 0; r < model->rowCount(); ++r)
                if (model->plan().rows[std::size_t(r)].asTransfer && model->plan().rows[std::size_t(r)].ticked) {
                    const QModelIndex at = model->index(r, ImportPreviewModel::Where);
                    // Sends the row the way a user's edit would, through the edit role, and reads
                    // it back through the same index. Setting it to a transfer again matters:
                    // otherwise the import would book it as an expense and the count of two
                    // transfers would fail.
                    model->setData(at, QStringLiteral("消费"), Qt::EditRole);
                    if (at.data().toString() != QStringLiteral("消费"))
                        return int(QDialog::Rejected);
                    model->setData(at, QStringLiteral("转账"), Qt::EditRole);
                }
            if (!preview->importNow())
                return int(QDialog::Rejected);
            // Read after importNow(), since the text tells what was imported.
            result = preview->resultText();
            return int(QDialog::Accepted);
        });
        const QString statement = QStringLiteral(LEDGORA_STATEMENT_FIXTURES "/alipay_utf8.csv");
        window.transferActions()->importFile(statement);
        // Five different payment texts, each asked about once however many rows use it, and in
        // this order.
        QCOMPARE(asked, QStringList({"余额", "花呗", "余额宝", "银行卡", "信用卡"}));
        QCOMPARE(where, QStringList({"转账 自己账户之间的转账（转入余额宝）：从“余额”到“余额宝”，不计收支",
                                     "转账 自己账户之间的转账（信用卡还款）：从“余额”到“信用卡”，不计收支"}));
        QVERIFY2(result.contains(QStringLiteral("另有转账 2 笔")), qPrintable(result));
        QCOMPARE(book->transfers().size(), 2);
        // The question offered only a name, so the kind was chosen by the program: this account
        // must become a credit card and not the kind of the default account.
        QCOMPARE(book->accountNamed(QStringLiteral("花呗"))->kind, QStringLiteral("信用卡"));
        QCOMPARE(Money::toText(book->balance(book->accountNamed(QStringLiteral("花呗"))->id, QDate(2026, 1, 1))),
                 QStringLiteral("-28.16"));

        // The next statement asks nothing, and its transfers are duplicates.
        asked.clear();
        // The same file again: the payment texts are now known, and the transfers are recognised
        // by their order numbers, so the reasons change and the book keeps its two transfers.
        window.transferActions()->importFile(statement);
        QVERIFY(asked.isEmpty());
        QCOMPARE(where, QStringList({"不导入 这笔转账（订单号 2024030622001400000000000003）已经导入过",
                                     "不导入 这笔转账（订单号 2024032022001400000000000009）已经导入过"}));
        QCOMPARE(book->transfers().size(), 2);
        // Both handlers refer to locals of this test, and cleanup() does not empty these two.
        previewRuns.reset();
        messageRuns.reset();
    }

    // The entry box's 账户 field shows the current entry's account and puts
    // it into the one chosen, completing any part of a name; it is hidden
    // while the ledger uses no accounts.
    void entryBoxAccountField()
    {
        LedgerFixture f;
        fill(f);
        MainWindow window(options(f));
        AccountField *account = window.expenseAccountField();
        // The main window is never shown in this test, so isVisible() would be false in any case;
        // isHidden() tells whether the field itself was hidden.
        QVERIFY(account->field()->isHidden());
        QVERIFY(window.accountActions()->ensureAvailable());
        AccountBook *book = window.accountActions()->book();
        const qint64 card = book->addAccount(QStringLiteral("交通银行信用卡(7449)"), QStringLiteral("信用卡"));
        QVERIFY(!account->field()->isHidden());
        Dataset *list = window.expensePage()->grid()->model()->dataset();
        list->setCurrentRow(0);
        // The entry is remembered by its id, not by its row, so the check in the book does not
        // depend on how the list is ordered.
        const qint64 entry = list->value(0, list->fieldIndex(QStringLiteral("id"))).toLongLong();
        QCOMPARE(account->field()->currentText(), QStringLiteral("默认账户"));
        QCOMPARE(account->field()->completer()->filterMode(), Qt::MatchContains);
        Typing::retype(account->field()->lineEdit(), QStringLiteral("交通银行信用卡(7449)"));
        // The name typed is complete, and Return is what puts the entry into that account.
        QTest::keyClick(account->field(), Qt::Key_Return);
        QCOMPARE(book->accountOf(QStringLiteral("expen"), entry), card);
        // The next entry must still show its own account, and going back must show the saved one:
        // the field follows the current row and does not simply keep what was typed last.
        list->setCurrentRow(1);
        QCOMPARE(account->field()->currentText(), QStringLiteral("默认账户"));
        list->setCurrentRow(0);
        QCOMPARE(account->field()->currentText(), QStringLiteral("交通银行信用卡(7449)"));
    }

    // The grid's 账户 column after the list's own: each entry's account,
    // typed with completion into a cell (one step, which undo takes back),
    // hidden while the ledger uses no accounts; the list's fields and the
    // grid's sorting are as they were.
    void gridAccountColumn()
    {
        LedgerFixture f;
        fill(f);
        MainWindow window(options(f));
        window.show();
        window.pages()->setCurrentWidget(window.expensePage());
        DbGrid *grid = window.expensePage()->grid();
        GridModel *model = grid->model();
        Dataset *list = model->dataset();
        // Compared again once accounts are in use: the account column belongs to the grid's model
        // and must add no field to the list.
        const int fields = list->fieldCount();
        // The account column is the last one. With n columns of the list's own, numbered 0 to n -
        // 1, its index is n, as the next check shows. In this method the name hides the helper
        // column().
        const int column = model->columnCount() - 1;
        QCOMPARE(column, model->columns().size());
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), QStringLiteral("账户"));
        QVERIFY(grid->header()->isSectionHidden(column));
        QCOMPARE(model->index(0, column).data().toString(), QString());

        QVERIFY(window.accountActions()->ensureAvailable());
        AccountBook *book = window.accountActions()->book();
        const qint64 card = book->addAccount(QStringLiteral("交通银行信用卡(7449)"), QStringLiteral("信用卡"));
        QVERIFY(!grid->header()->isSectionHidden(column));
        QCOMPARE(list->fieldCount(), fields);
        // Taken before the edit, so that the book can be asked about this very entry afterwards.
        const qint64 entry = list->value(0, list->fieldIndex(QStringLiteral("id"))).toLongLong();
        const QModelIndex cell = model->index(0, column);
        QCOMPARE(cell.data().toString(), QStringLiteral("默认账户"));

        QAbstractItemView *view = grid->view();
        // The cell is made current before its editor is opened; indexWidget() then gives the open
        // editor, or null if the cell could not be edited.
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(cell));
        QVERIFY(editor);
        QVERIFY(editor->completer());
        QCOMPARE(editor->completer()->filterMode(), Qt::MatchContains);
        // These digits stand inside the name, not at its start, so a completer matching only
        // beginnings would find nothing.
        editor->completer()->setCompletionPrefix(QStringLiteral("7449"));
        QCOMPARE(editor->completer()->currentCompletion(), QStringLiteral("交通银行信用卡(7449)"));
        Typing::retype(editor, QStringLiteral("交通银行信用卡(7449)"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Lets a commit that the key press has queued run before the book is read.
        QCoreApplication::processEvents();
        QCOMPARE(book->accountOf(QStringLiteral("expen"), entry), card);
        // Waits for the text instead of reading it once, since the grid may refresh only after the
        // change is saved.
        QTRY_COMPARE(model->index(0, column).data().toString(), QStringLiteral("交通银行信用卡(7449)"));
        QCOMPARE(model->index(1, column).data().toString(), QStringLiteral("默认账户"));
        // The newest step in the history is the change of account, under its own label, so a
        // single undo must be enough to bring the default account back.
        QCOMPARE(window.parts().connection->history()->nextUndo()->label,
                 QStringLiteral("记入账户“交通银行信用卡(7449)”"));
        window.parts().connection->history()->undo();
        QTRY_COMPARE(model->index(0, column).data().toString(), QStringLiteral("默认账户"));

        // Not among the columns the grid arranges by.
        model->sortBy(column, Qt::AscendingOrder);
        // The request to sort by this column is ignored, and -1 means that no column sorts the
        // grid.
        QCOMPARE(model->sortColumn(), -1);
    }

    // The balance chart of the 图表 page: each account's month ends and the
    // total, which a transfer leaves as it is.
    void balanceChart()
    {
        LedgerFixture f;
        fill(f);
        MainWindow window(options(f));
        AccountBook *book = window.accountActions()->book();
        QVERIFY(window.accountActions()->ensureAvailable());
        const qint64 card = book->addAccount(QStringLiteral("信用卡"), QStringLiteral("信用卡"));
        // Money moves on 10 February, between the first two month ends of the chart, so the
        // accounts' lines change in February while the total must not show the transfer.
        book->saveTransfer(0, book->defaultAccount().id, card, QStringLiteral("100"), QDate(2026, 2, 10), {});
        QTabWidget *tabs = window.chartsPage()->chartTabs();
        // Stays -1 if no tab has the title, which the check after the loop reports before the
        // index is used.
        int balanceTab = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("账户余额"))
                balanceTab = i;
        QVERIFY(balanceTab >= 0);
        auto *chart = qobject_cast<BalanceChart *>(tabs->widget(balanceTab));
        QVERIFY(chart);
        // The charts page is not the one being shown here, so the chart is told to work out its
        // figures before the table is read.
        chart->refresh();
        QTableWidget *table = chart->table();
        // One leading column, one for each of the two accounts, and the total last.
        QCOMPARE(table->columnCount(), 4);
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("信用卡"));
        // The first three rows are the ends of January, February and March. The default account
        // falls by the breakfast and the transfer: 8471.84 - 12.5 - 100 = 8359.34, and March
        // changes nothing.
        QCOMPARE(column(table, 1).mid(0, 3),
                 QStringList({QStringLiteral("8471.84"), QStringLiteral("8359.34"), QStringLiteral("8359.34")}));
        QCOMPARE(column(table, 2).mid(0, 3),
                 QStringList({QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("100")}));
        // The 100 that left one account is in the other, so the total falls only by the breakfast:
        // 8359.34 + 100 = 8459.34.
        QCOMPARE(column(table, 3).mid(0, 3),
                 QStringList({QStringLiteral("8471.84"), QStringLiteral("8459.34"), QStringLiteral("8459.34")}));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, or the
// class would lack its meta-object.
LEDGORA_TEST_MAIN_WITH_SCREENSHOTS(TestAccountsUi)
#include "tst_accountsui.moc"
