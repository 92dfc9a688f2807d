// The search window on the ledger of either back end: it lists what the
// ledger holds, and follows an entry that another program (on a server:
// another computer) adds while the window is open.
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/backendledger.h"
#include "ui/search/searchresultsmodel.h"
#include "ui/search/searchwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

class TestSearchLedger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); }
    void followsAnotherProgram_data() { BackendLedger::addColumn(); }
    void followsAnotherProgram();

private:
    QTemporaryDir config;
};

void TestSearchLedger::followsAnotherProgram()
{
    QFETCH(QString, backend);
    BackendLedger ledger(backend);
    QVERIFY2(ledger.failure().isEmpty(), qPrintable(ledger.failure()));
    ledger.addExpense(QStringLiteral("2000"), QStringLiteral("2025-03-01"), QStringLiteral("物业费"),
                      QStringLiteral("一季度"));
    ledger.addIncome(QStringLiteral("8500"), QStringLiteral("2025-03-05"), QStringLiteral("工资"), QVariant());
    auto connection = ledger.open();
    SearchWindow window(
        connection.get(), nullptr, [] { return QDate(2025, 3, 10); }, nullptr);
    window.showSearch();
    auto listed = [&] {
        QStringList rows;
        const SearchResultsModel *m = window.results();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->data(m->index(r, SearchResultsModel::ItemColumn), Qt::DisplayRole).toString();
        return rows;
    };
    QVERIFY(QTest::qWaitFor([&] { return !window.isBusy(); }, 20000));
    window.findChild<QLineEdit *>("searchText")->setText(QStringLiteral("物业"));
    QVERIFY(QTest::qWaitFor([&] { return !window.isBusy(); }, 20000));
    QCOMPARE(listed(), QStringList({"物业费"}));

    ledger.addExpense(QStringLiteral("35"), QStringLiteral("2025-03-08"), QStringLiteral("物业 维修"), QVariant());
    // The file is looked at while the program is idle; a server tells.
    if (!ledger.isServer())
        connection->lookForChangesElsewhere();
    QVERIFY2(QTest::qWaitFor([&] { return !window.isBusy() && listed().size() == 2; }, 20000),
             qPrintable(listed().join(u' ')));
    QCOMPARE(listed(), QStringList({"物业费", "物业 维修"}));
}

QTEST_MAIN(TestSearchLedger)
#include "tst_searchledger.moc"
