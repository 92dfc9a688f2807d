#include "backendledger.h"

#include "store/postgres/pgbackend.h"
#include "store/postgres/pgconnection.h"
#include "store/sqlite/ledgerconnection.h"

#include <QCoreApplication>
#include <QTest>

namespace {

const QString Database = QStringLiteral("ledger");

// The test program's one server, with its ledger database, made at the
// first use. Empty when it is ready, else why not.
PgTestServer *theServer = nullptr;

PgTestServer &server(QString &failure)
{
    // Stopped while the application still is, as the server is its child.
    static PgTestServer &s = [] () -> PgTestServer & {
        theServer = new PgTestServer;
        qAddPostRoutine([] {
            delete theServer;
            theServer = nullptr;
        });
        return *theServer;
    }();
    static QString started = [] {
        QString why = s.start();
        if (why.isEmpty())
            why = s.setupLedger({QStringLiteral("--database"), Database, QStringLiteral("--member"),
                                 QStringLiteral("tester")});
        return why;
    }();
    failure = started;
    if (started.isEmpty() && !s.isRunning())
        failure = s.start();
    return s;
}

QString serverInfo()
{
    QString failure;
    return server(failure).connectionInfo(QStringLiteral("tester"), Database);
}

// The server's ledger as another program reaches it.
void onServer(const QByteArray &sql, const std::vector<PgParam> &parameters = {})
{
    PgConnection pg;
    pg.setConnectionInfo(serverInfo());
    try {
        pg.open();
        pg.exec(sql, parameters);
    } catch (const LedgerError &e) {
        QFAIL(qPrintable(e.message() + u' ' + e.detail()));
    }
}

} // namespace

void BackendLedger::addColumn()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << Sqlite;
    QTest::newRow("postgresql") << Postgres;
}

BackendLedger::BackendLedger(const QString &backend) : m_server(backend == Postgres)
{
    if (!m_server) {
        m_file = std::make_unique<LedgerFixture>();
        return;
    }
    server(m_failure);
    if (!m_failure.isEmpty())
        return;
    for (const char *table : {"gain", "expen", "ledgora_history", "ledgora_bin"})
        onServer("DELETE FROM " + QByteArray(table));
}

BackendLedger::~BackendLedger() = default;

void BackendLedger::add(const char *table, const QVariantList &values)
{
    const bool income = qstrcmp(table, "gain") == 0;
    if (!m_server) {
        const auto addTo = income ? &LedgerFixture::addIncome : &LedgerFixture::addExpense;
        ((*m_file).*addTo)(values[0], values[1], values[2], values[3]);
        return;
    }
    std::vector<PgParam> parameters;
    for (const QVariant &v : values)
        parameters.push_back(v.isValid() && !v.isNull() ? PgParam{0, v.toString().toUtf8()} : PgParam::null(0));
    onServer(income ? "INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注) VALUES ($1, $2, $3, $4)"
                    : "INSERT INTO expen(消费金额, 消费日期, 消费者, 备注) VALUES ($1, $2, $3, $4)",
             parameters);
}

void BackendLedger::addIncome(const QVariant &amount, const QVariant &date, const QVariant &item, const QVariant &remark)
{
    add("gain", {amount, date, item, remark});
}

void BackendLedger::addExpense(const QVariant &amount, const QVariant &date, const QVariant &item, const QVariant &remark)
{
    add("expen", {amount, date, item, remark});
}

void BackendLedger::exec(const QString &sql)
{
    if (m_server)
        onServer(sql.toUtf8());
    else
        m_file->exec(sql);
}

std::unique_ptr<LedgerConnection> BackendLedger::open() const
{
    auto c = std::make_unique<LedgerConnection>();
    if (m_server)
        PgBackend::use(*c, serverInfo(), 100);
    else
        c->setDatabaseName(m_file->path());
    c->open();
    return c;
}
