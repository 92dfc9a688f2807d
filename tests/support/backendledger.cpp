/*
 * Gives tests one ledger interface over two stores, with m_server choosing the branch in each
 * operation. The file side passes its work to a LedgerFixture of its own; the server side sends
 * SQL through onServer(), which reaches a single server shared by the whole test program. Because
 * that server's database outlives each ledger, the constructor empties it, and two server ledgers
 * alive at once would see the same rows. A test should look at failure() before using a new
 * ledger.
 */
#include "backendledger.h"

#include "store/postgres/pgbackend.h"
#include "store/postgres/pgconnection.h"
#include "store/sqlite/ledgerconnection.h"
#include "tests/support/ledgertables.h"

#include <QCoreApplication>
#include <QTest>

namespace {

const QString Database = QStringLiteral("ledger");

// The test program's one server, with its ledger database, made at the
// first use. Empty when it is ready, else why not.
PgTestServer *theServer = nullptr;

// Starts and sets up the server on the first call and returns the same one afterwards. The outcome
// goes into `failure`, which is overwritten on each call.
PgTestServer &server(QString &failure)
{
    // Stopped while the application still is, as the server is its child.
    static PgTestServer &s = []() -> PgTestServer & {
        theServer = new PgTestServer;
        qAddPostRoutine([] {
            delete theServer;
            theServer = nullptr;
        });
        return *theServer;
    }();
    // Runs once, so a failed start or set-up is remembered and reported to each later ledger
    // without another attempt.
    static QString started = [] {
        QString why = s.start();
        if (why.isEmpty())
            why = s.setupLedger(
                {QStringLiteral("--database"), Database, QStringLiteral("--member"), QStringLiteral("tester")});
        return why;
    }();
    // A server that was set up but has since stopped is started again, without repeating the
    // set-up.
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

// The server's ledger as another program reaches it: the rows of one
// statement, each value as its text ("∅" for NULL).
QList<QStringList> onServer(const QByteArray &sql, const std::vector<PgParam> &parameters = {})
{
    // The connection lives for this one call, so session settings and temporary tables do not
    // carry over from one statement to the next.
    PgConnection pg;
    pg.setConnectionInfo(serverInfo());
    QList<QStringList> rows;
    try {
        pg.open();
        // As a program that keeps no history writes (the sqlite3 shell on
        // the file): the server's triggers record nothing of it.
        pg.exec("BEGIN");
        // The last argument, true, limits the setting to the current transaction, so it has to
        // come after BEGIN and before the statement itself.
        pg.exec("SELECT set_config('ledgora.recording', 'off', true)");
        const PgResult r = pg.exec(sql, parameters);
        pg.exec("COMMIT");
        for (int row = 0; row < r.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < r.columnCount(); ++column)
                cells << (r.isNull(row, column)
                              ? QStringLiteral("∅")
                              : QString::fromUtf8(r.raw(row, column).data(), qsizetype(r.raw(row, column).size())));
            rows << cells;
        }
    } catch (const LedgerError &e) {
        // qFail() records the failure but does not leave the function: the caller goes on with the
        // rows gathered so far, which are none when the statement itself failed.
        qWarning("%s", qPrintable(e.message() + u' ' + e.detail()));
        QTest::qFail("the statement on the server failed", __FILE__, __LINE__);
    }
    return rows;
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
    // Called for its effect on m_failure; the returned server is not needed here. On failure the
    // tables are left alone, since there may be nothing to connect to.
    server(m_failure);
    if (!m_failure.isEmpty())
        return;
    // DELETE does not set back a sequence, so a test should use the ids that add() returns rather
    // than expect them to begin at 1.
    for (const char *table : {"gain", "expen", "ledgora_history", "ledgora_bin"})
        onServer("DELETE FROM " + QByteArray(table));
}

BackendLedger::~BackendLedger() = default;

// Expects exactly four values in the order amount, date, item, remark; both back ends take them by
// position. Any table name other than "gain" is treated as expenses.
qint64 BackendLedger::add(const char *table, const QVariantList &values)
{
    const bool income = qstrcmp(table, "gain") == 0;
    if (!m_server) {
        const auto addTo = income ? &LedgerFixture::addIncome : &LedgerFixture::addExpense;
        return ((*m_file).*addTo)(values[0], values[1], values[2], values[3]);
    }
    std::vector<PgParam> parameters;
    // NULL has to be sent as such: toString() on an invalid QVariant would give an empty text,
    // which is a different stored value.
    for (const QVariant &v : values)
        parameters.push_back(v.isValid() && !v.isNull() ? PgParam{0, v.toString().toUtf8()} : PgParam::null(0));
    const QList<QStringList> id =
        onServer(income ? "INSERT INTO gain(本次进帐, 进帐时间, 进帐人, 备注) VALUES ($1, $2, $3, $4) RETURNING id"
                        : "INSERT INTO expen(消费金额, 消费日期, 消费者, 备注) VALUES ($1, $2, $3, $4) RETURNING id",
                 parameters);
    // After a failed insert there is no row to read, so the result is 0.
    return id.isEmpty() ? 0 : id.first().value(0).toLongLong();
}

qint64 BackendLedger::addIncome(const QVariant &amount, const QVariant &date, const QVariant &item,
                                const QVariant &remark)
{
    return add("gain", {amount, date, item, remark});
}

qint64 BackendLedger::addExpense(const QVariant &amount, const QVariant &date, const QVariant &item,
                                 const QVariant &remark)
{
    return add("expen", {amount, date, item, remark});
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
    // The back end, or the file's path, must be chosen before open(), which connects to whatever
    // was set.
    auto c = std::make_unique<LedgerConnection>();
    if (m_server)
        PgBackend::use(*c, serverInfo(), 100);
    else
        c->setDatabaseName(m_file->path());
    c->open();
    return c;
}

QString BackendLedger::where() const
{
    return m_server ? QStringLiteral("server:") + serverInfo() : QStringLiteral("file:") + m_file->path();
}

std::unique_ptr<LedgerConnection> BackendLedger::openAt(const QString &where, int busyTimeoutMs)
{
    auto c = std::make_unique<LedgerConnection>();
    c->setBusyTimeout(busyTimeoutMs);
    // The prefixes are those where() writes: mid(7) drops "server:" and mid(5) drops "file:", so
    // "file:/tmp/a" opens /tmp/a. Text without the first prefix is taken as a file.
    if (where.startsWith(QLatin1String("server:")))
        PgBackend::use(*c, where.mid(7), 100);
    else
        c->setDatabaseName(where.mid(5));
    c->open();
    return c;
}

void BackendLedger::execAsOwner(const QString &sql)
{
    if (!m_server) {
        m_file->exec(sql);
        return;
    }
    QString failure;
    // SET ROLE goes in the same psql run as the statements, as it holds for one session. The
    // closing semicolon is added here, so the last statement in `sql` needs none.
    const QString error =
        server(failure).psql(Database, QStringLiteral("SET ROLE ledgora_owner;\n") + sql + QStringLiteral(";\n"));
    if (!error.isEmpty()) {
        qWarning("%s", qPrintable(error));
        QTest::qFail("the owner's statement on the server failed", __FILE__, __LINE__);
    }
}

QList<QStringList> BackendLedger::rows(const QString &sql) const
{
    if (m_server)
        return onServer(sql.toUtf8());
    QList<QStringList> rows;
    for (const QVariantList &row : m_file->rows(sql)) {
        QStringList cells;
        // NULL gets the same mark as in onServer(), so that one expected list serves both back
        // ends.
        for (const QVariant &v : row)
            cells << (v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("∅"));
        rows << cells;
    }
    return rows;
}

QString BackendLedger::path() const { return m_file ? m_file->path() : QString(); }

QStringList BackendLedger::state() const
{
    QStringList lines;
    for (const TableInfo &t : Tables) {
        QString columns;
        // Pairs each column with its type: for a column c this adds ", c, typeof(c)" on the file
        // and ", c, pg_typeof(c)::text" on the server. A value stored as text instead of a number
        // thus shows up even when both print alike.
        for (const QString &c : t.columns)
            columns += QStringLiteral(", %1, %2(%1)%3")
                           .arg(c, m_server ? QStringLiteral("pg_typeof") : QStringLiteral("typeof"),
                                m_server ? QStringLiteral("::text") : QString());
        // The column list brings its own leading comma, so it follows id directly. Ordering by id
        // makes two states comparable line by line.
        const QString sql = QStringLiteral("select '%1', id%2 from %1 order by id").arg(QLatin1String(t.name), columns);
        if (m_server) {
            for (const QStringList &row : onServer(sql.toUtf8()))
                lines << row.join(u'|');
            continue;
        }
        for (const QVariantList &row : m_file->rows(sql)) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << (v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("∅"));
            lines << cells.join(u'|');
        }
    }
    return lines;
}

void BackendLedger::dropOwnParts()
{
    if (m_file)
        m_file->dropOwnParts();
}
