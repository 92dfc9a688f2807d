// Times the family's accounts on a ledger of 1,000,000 entries over 20
// accounts (or --entries N), and sets each figure beside its target:
//
//   build-bench/bench/bench_accounts [--entries 1000000] [--runs 5]
//
// The ledger: half income, half expense over the twenty years 2005 to 2024,
// spread over 19 accounts and the default one (every twentieth entry has no
// row in entry_account), 2,000 transfers between them. Timed:
//  - every balance: all 20 accounts on 50 dates (< 50 ms each), and the
//    first one after a post of an entry (< 50 ms), which follows that
//    entry, and after a change not told row by row, which sums again;
//  - the balance chart of the 图表 page, drawn for a year (< 100 ms);
//  - a statement of 10,000 Alipay rows mapped to accounts and transfers:
//    read, recognised, judged for duplicates, its moves proposed as
//    transfers and its payment texts looked up (< 300 ms); then written.
#include "bench/support/benchledger.h"
#include "store/accounts/accountbook.h"
#include "store/accounts/accountspart.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerbackend.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/storeinternal.h"
#include "store/transfer/importaccounts.h"
#include "store/transfer/importwriter.h"
#include "store/transfer/statementfile.h"
#include "store/transfer/statementlayout.h"
#include "store/values/money.h"
#include "ui/charts/balancechart.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using BenchLedger::fail;

constexpr int Accounts = 20;

void makeLedger(const QString &path, int entries)
{
    std::mt19937_64 rng(20270104);
    const QDate first(2005, 1, 1);
    const qint64 days = first.daysTo(QDate(2024, 12, 31)) + 1;
    BenchLedger::make(path, entries, [&](int i) {
        const int kind = i % 2;
        const qint64 day = qint64(double(i) / entries * double(days));
        BenchLedger::Entry e;
        e.table = kind;
        e.amount = QByteArray::number(qulonglong(rng() % (kind ? 50000 : 800000))) + "."
                   + QByteArray::number(qulonglong(10 + rng() % 90));
        e.date = first.addDays(day).toString(Qt::ISODate).toUtf8();
        e.item = kind ? "餐饮" : "工资";
        return e;
    });
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        fail(QString::fromUtf8(error));
}

// A statement as Alipay writes it: 10,000 rows, a tenth of them moves
// between one's own accounts, paid from eight payment texts.
QString makeStatement(const QString &folder, int rows)
{
    const char *payments[] = {"余额",   "花呗",  "交通银行信用卡(7449)", "中国银行(1234)", "招商银行(5678)", "余额宝",
                              "银行卡", "零钱通"};
    QByteArray text = "支付宝交易记录明细查询\r\n账号:[bench@example.com]\r\n"
                      "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,"
                      "商家订单号,备注,\r\n";
    for (int i = 0; i < rows; ++i) {
        const QByteArray when = QDate(2024, 1, 1).addDays(i % 360).toString(Qt::ISODate).toUtf8()
                                + " 12:00:" + QByteArray::number(10 + i % 50);
        const QByteArray order = "2024" + QByteArray::number(100000000 + i);
        const QByteArray pay = payments[i % 8];
        if (i % 10 == 0)
            text +=
                when + ",投资理财,余额宝,,余额宝-单次转入,不计收支,100.00," + pay + ",交易成功," + order + ",,,\r\n";
        else if (i % 10 == 5)
            text += when + ",信用借还,信用卡,,信用卡还款,不计收支,500.00," + pay + ",还款成功," + order + ",,,\r\n";
        else
            text += when + ",餐饮美食,店" + QByteArray::number(i % 300) + ",,午饭,支出,"
                    + QByteArray::number(10 + i % 90) + ".50," + pay + ",交易成功," + order + ",M" + order + ",,\r\n";
    }
    const QString path = folder + QStringLiteral("/statement.csv");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        fail(QStringLiteral("cannot write the statement"));
    return path;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char *what, const std::vector<double> &ms, double target)
{
    const double worst = *std::max_element(ms.begin(), ms.end());
    std::printf("%-58s median %8.2f ms  worst %8.2f ms  target < %4.0f ms  %s\n", what, median(ms), worst, target,
                worst < target ? "pass" : "MISS");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int entries = 1000000, runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--entries"))
            entries = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ledgora.mdb"));
    std::printf("making a ledger of %d entries over %d accounts...\n", entries, Accounts);
    std::fflush(stdout);
    makeLedger(path, entries);

    LedgerConnection connection;
    connection.setDatabaseName(path);
    connection.open();
    LedgerSchema schema = LedgerSchema::bringUpToDate(connection, {&accountsPart()}, LedgerSchema::Use::FirstUse);
    if (!schema.available("accounts"))
        fail(schema.message());
    AccountBook book(&connection);
    std::vector<qint64> ids{book.defaultAccount().id};
    for (int a = 1; a < Accounts; ++a)
        ids.push_back(
            book.addAccount(QStringLiteral("账户%1").arg(a), QStringLiteral("银行卡"), QStringLiteral("100")));
    {
        // The entries' accounts as another program writes them.
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
            fail(QStringLiteral("cannot open the ledger"));
        exec(db, "BEGIN");
        const QByteArray first = QByteArray::number(ids[1]);
        for (const char *table : {"gain", "expen"})
            exec(db, QByteArray("INSERT INTO entry_account (entry_table, entry_id, account) SELECT '") + table
                         + "', id, " + first + " + id % 19 FROM " + table + " WHERE id % 20 <> 0");
        for (int t = 0; t < 2000; ++t)
            exec(db, QByteArray("INSERT INTO account_transfer (from_account, to_account, amount, date) VALUES (")
                         + QByteArray::number(ids[std::size_t(t % Accounts)]) + ", "
                         + QByteArray::number(ids[std::size_t((t + 7) % Accounts)]) + ", '250.5', '"
                         + QDate(2005, 1, 1).addDays(t * 3).toString(Qt::ISODate).toUtf8() + "')");
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
    connection.announceRewrite({QStringLiteral("gain"), QStringLiteral("expen")});
    app.processEvents();

    // The first balance after a change sums the ledger once.
    std::vector<double> cold;
    for (int r = 0; r < runs; ++r) {
        connection.announceChange({QStringLiteral("gain")});
        app.processEvents();
        QElapsedTimer t;
        t.start();
        book.balance(ids[0], QDate(2024, 12, 31));
        cold.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // The first balance after this program changed an entry, as a list's
    // post does (the rows named): the kept sums follow that entry alone.
    std::vector<double> afterPost;
    {
        LedgerBackend &store = StoreInternal::backend(connection);
        for (int r = 0; r < runs; ++r) {
            const qint64 entry = 1 + qint64(r) * 7919 % entries / 2;
            {
                LedgerBackend::Transaction transaction(store);
                store.run(QStringLiteral("UPDATE gain SET 本次进帐 = ? WHERE id = ?"),
                          {QStringLiteral("%1.25").arg(100 + r), entry});
                transaction.commit();
            }
            // Timed with the event loop's pass, in which the book follows the entry.
            QElapsedTimer t;
            t.start();
            connection.announceRowChange(QStringLiteral("gain"), {entry});
            app.processEvents();
            book.balance(ids[0], QDate(2024, 12, 31));
            afterPost.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::mt19937 rng(7);
    std::vector<double> each;
    __int128 check = 0;
    for (int d = 0; d < 50; ++d) {
        const QDate day = QDate(2005, 1, 1).addDays(qint64(rng() % 7300));
        for (qint64 id : ids) {
            QElapsedTimer t;
            t.start();
            check += book.balance(id, day);
            each.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::vector<double> totals;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        check += book.total(QDate(2024, 12, 31));
        totals.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("total on 2024-12-31: %s\n", qPrintable(Money::toText(book.total(QDate(2024, 12, 31)))));

    BalanceChart chart(&book, QDate(2024, 12, 31), &schema);
    chart.resize(1000, 600);
    chart.show();
    app.processEvents();
    std::vector<double> charts, chartsCold;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        chart.refresh();
        chart.repaint();
        charts.push_back(double(t.nsecsElapsed()) / 1e6);
        connection.announceRowChange(QStringLiteral("gain"), {1});
        t.restart();
        app.processEvents(); // the sums follow the entry; the chart, shown, is drawn again
        chart.repaint();
        chartsCold.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    const QString statement = makeStatement(dir.path(), 10000);
    for (const char *text : {"余额", "花呗", "交通银行信用卡(7449)", "中国银行(1234)", "招商银行(5678)", "余额宝",
                             "银行卡", "零钱通", "信用卡"})
        book.rememberPayment(QString::fromUtf8(text), ids[std::size_t(qHash(QByteArray(text)) % Accounts)]);
    std::vector<double> mapped, written, afterImport;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        ImportPlan plan = StatementLayout::recognise(StatementFile::load(statement).sheet);
        ImportWriter::markDuplicates(connection, plan);
        ImportAccounts::proposeTransfers(plan, book.importedTransferKeys());
        const QHash<QString, qint64> known = book.paymentAccounts();
        for (const QString &text : ImportAccounts::paymentTexts(plan))
            if (!known.contains(text))
                fail(QStringLiteral("unknown payment text ") + text);
        plan.paymentAccounts = known;
        mapped.push_back(double(t.nsecsElapsed()) / 1e6);
        if (r == 0) {
            t.restart();
            const ImportWriter::Summary s = ImportWriter::write(connection, plan, {}, &book);
            written.push_back(double(t.nsecsElapsed()) / 1e6);
            app.processEvents();
            t.restart();
            book.balance(ids[0], QDate(2024, 12, 31));
            afterImport.push_back(double(t.nsecsElapsed()) / 1e6);
            std::printf("statement written: %d entries, %d transfers\n", s.addedCount(), s.transfers.count);
        }
    }

    std::printf("\n%d entries, %d accounts, 2000 transfers (checksum %s)\n", entries, Accounts,
                qPrintable(Money::toText(check % 1000000)));
    report("a balance on a date (20 accounts x 50 dates)", each, 50);
    report("every balance and their total (one call)", totals, 50);
    report("the first balance after a change not told row by row (sums the ledger)", cold, 1000);
    report("the first balance after a post of an entry (follows the entry)", afterPost, 50);
    report("the balance chart of a year, drawn", charts, 100);
    report("the balance chart after a post of an entry", chartsCold, 100);
    report("10,000-row statement mapped to accounts and transfers", mapped, 300);
    report("the same statement written (entries, accounts, transfers)", written, 3000);
    report("the first balance after that import (follows its entries)", afterImport, 50);
    return 0;
}
