/*
 * Runs a libpq connection on the thread's event loop: a blocking connect and check in open(),
 * statements through exec(), and a timer with socket notifiers for the rest. Each new connection
 * goes through adopt(), which makes it current, and then startSession(), which prepares it on the
 * server. A failed statement or a failed read ends in lose(), which arms the timer for
 * startReconnect() and pollReconnect(), while exec() can also reconnect at once through
 * connectNow(). These paths share m_conn, m_pending and m_open, and whichever connects first makes
 * the others stand down.
 */
#include "pgconnection.h"

#include "store/messages/message.h"
#include "store/values/parameter.h"

#include <QMetaObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <libpq-fe.h>

namespace {

// Stops a socket notifier and lets it go once control is back in the event
// loop: it may be the very one whose signal is being handled.
void retire(std::unique_ptr<QSocketNotifier> &notifier)
{
    if (!notifier)
        return;
    // Disabled at once, because deletion waits for the event loop and the socket is usually closed
    // before that. Releasing the pointer leaves it null, so the caller can put a new notifier in
    // its place.
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

// The parts of a connection text that name the ledger in a message (never
// the password). Empty when the text cannot be read.
QString describe(const QString &connectionInfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connectionInfo.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return {};
    QString service, host, dbname;
    // The array ends with an entry whose keyword is null; options the text does not give have a
    // null val.
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QByteArray key(o->keyword);
        if (key == "service")
            service = QString::fromUtf8(o->val);
        else if (key == "host")
            host = QString::fromUtf8(o->val);
        else if (key == "dbname")
            dbname = QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    // A service name wins: host and dbname are left out of the description even when the text
    // gives them too.
    if (!service.isEmpty())
        return LedgerMessages::text(MessageId::ServerDescribedByService, {service});
    QString text =
        LedgerMessages::text(MessageId::ServerDescribedByDatabase,
                             {dbname.isEmpty() ? LedgerMessages::text(MessageId::ServerDefaultDatabase) : dbname});
    if (!host.isEmpty())
        text += LedgerMessages::text(MessageId::ServerDescribedHost, {host});
    return text;
}

// libpq's keywords for a connection: a default connect timeout that the
// connection text may override, then the text itself, then what the
// program needs whatever the text says (UTF-8).
struct ConnectParams {
    // Holds the bytes that values[1] points to, so the object must live until the libpq call it is
    // passed to has returned.
    QByteArray info;
    // The order matters: the callers let libpq expand dbname as a whole connection text, and a
    // later keyword overrides an earlier one. A text with connect_timeout=20 therefore beats the
    // "5" before it, but a client_encoding in it loses to the UTF8 after it.
    const char *keywords[5] = {"connect_timeout", "dbname", "client_encoding", "fallback_application_name", nullptr};
    const char *values[5] = {"5", nullptr, "UTF8", "Ledgora", nullptr};
    explicit ConnectParams(const QString &connectionInfo) : info(connectionInfo.toUtf8())
    {
        values[1] = info.constData();
    }
};

// The server's notices (a warning as it shuts down, for one) are not the
// user's business and go nowhere; what matters arrives as an error.
void ignoreNotice(void *, const char *) {}

QString serverText(const PGconn *conn) { return QString::fromUtf8(PQerrorMessage(conn)).trimmed(); }

} // namespace

PgConnection::PgConnection(QObject *parent) : QObject(parent), m_retryTimer(new QTimer(this))
{
    // Single shot, so that each failed attempt has to arm the next one and two attempts never
    // overlap.
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &PgConnection::startReconnect);
}

PgConnection::~PgConnection()
{
    // Not inside a notifier's signal here: they can go at once.
    m_notifier.reset();
    m_pendingNotifier.reset();
    close();
}

// m_conn can be set and still be dead: lose() keeps the broken connection, and its error text,
// until adopt() or close() replaces it.
bool PgConnection::isConnected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

QString PgConnection::ledgerName() const
{
    const QString name = describe(m_connectionInfo);
    return name.isEmpty() ? LedgerMessages::text(MessageId::ServerUnnamed) : name;
}

void PgConnection::open()
{
    if (m_open)
        return;
    // Parsed once just to tell an unreadable text (BadValue) from a server that cannot be reached;
    // the options themselves are not used.
    char *parseError = nullptr;
    PQconninfoOption *options = PQconninfoParse(m_connectionInfo.toUtf8().constData(), &parseError);
    if (!options) {
        const QString details = QString::fromUtf8(parseError ? parseError : "").trimmed();
        PQfreemem(parseError);
        throw LedgerError(LedgerError::Kind::BadValue, Message{MessageId::ServerSettingsUnreadable}, details);
    }
    PQconninfoFree(options);

    const ConnectParams params(m_connectionInfo);
    PGconn *conn = PQconnectdbParams(params.keywords, params.values, 1);
    if (PQstatus(conn) != CONNECTION_OK)
        throwConnectFailure(conn);
    // Adopted before the check because exec() works on m_conn. m_open stays false until both steps
    // succeed, so a connection lost here neither emits connectionLost() nor starts reconnecting:
    // the caller gets the exception and close() undoes the adoption.
    adopt(conn);
    try {
        checkSchema();
        startSession();
    } catch (...) {
        close();
        throw;
    }
    m_open = true;
}

// Takes over conn and frees it, so everything needed from it is read before PQfinish(). A null
// conn counts as Unreachable.
void PgConnection::throwConnectFailure(PGconn *conn)
{
    const QString details = conn ? serverText(conn) : QString();
    const bool needsPassword = conn && PQconnectionNeedsPassword(conn);
    const bool usedPassword = conn && PQconnectionUsedPassword(conn);
    PQfinish(conn);
    if (needsPassword)
        throw LedgerError(LedgerError::Kind::Login, Message{MessageId::ServerNeedsPassword, {ledgerName()}}, details);
    if (usedPassword)
        throw LedgerError(LedgerError::Kind::Login, Message{MessageId::ServerLoginRefused, {ledgerName()}}, details);
    throw LedgerError(LedgerError::Kind::Unreachable, Message{MessageId::ServerUnreachable, {ledgerName()}}, details);
}

void PgConnection::adopt(PGconn *conn)
{
    // The notifier goes before PQfinish() closes the socket it watches.
    retire(m_notifier);
    if (m_conn)
        PQfinish(m_conn);
    m_conn = conn;
    // Counted up even when the same server is reached again, since a transaction does not outlive
    // its connection. close() does not reset it, so a number is not used twice by this object.
    ++m_session;
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(PQsocket(m_conn), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PgConnection::readSocket);
}

void PgConnection::close()
{
    m_retryTimer->stop();
    retire(m_pendingNotifier);
    if (m_pending)
        PQfinish(m_pending);
    m_pending = nullptr;
    retire(m_notifier);
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_open = false;
    // A call already queued by deliverNotifications() then finds the list empty and emits nothing.
    m_arrived.clear();
}

void PgConnection::checkSchema()
{
    static const QStringList gainColumns = {QStringLiteral("本次进帐"), QStringLiteral("进帐时间"),
                                            QStringLiteral("进帐人"), QStringLiteral("备注")};
    static const QStringList expenColumns = {QStringLiteral("消费金额"), QStringLiteral("消费日期"),
                                             QStringLiteral("消费者"), QStringLiteral("备注")};
    // The tables as the statements find them, by the connection's search path.
    const PgResult result = exec("SELECT t.name, a.attname FROM (VALUES ('gain'), ('expen')) AS t(name) "
                                 "LEFT JOIN pg_attribute a ON a.attrelid = to_regclass(t.name) "
                                 "AND a.attnum > 0 AND NOT a.attisdropped");
    // A table that is not found still gives one row, with a null column name, because of the LEFT
    // JOIN. It ends up here with an empty set, which the loop below reports as a missing table;
    // columns beyond the wanted ones are accepted.
    QHash<QString, QSet<QString>> columns;
    for (int r = 0; r < result.rowCount(); ++r) {
        auto &set = columns[result.value(r, 0).toString()];
        if (!result.isNull(r, 1))
            set.insert(result.value(r, 1).toString());
    }
    for (const auto &[table, wanted] :
         {std::pair{QStringLiteral("gain"), gainColumns}, std::pair{QStringLiteral("expen"), expenColumns}}) {
        if (columns.value(table).isEmpty())
            throw LedgerError(LedgerError::Kind::MissingTable,
                              Message{MessageId::ServerMissingTable, {ledgerName(), table}});
        for (const QString &column : wanted)
            if (!columns.value(table).contains(column))
                throw LedgerError(LedgerError::Kind::MissingColumn,
                                  Message{MessageId::ServerMissingColumn, {ledgerName(), table, column}});
    }
}

// Both settings belong to the server session and are gone with it, so this has to run after every
// adopt(). Changes committed while nobody was listening are not sent later; reconnected() is the
// cue to read again.
void PgConnection::startSession()
{
    // The ledger's statements are short and planned afresh each time: the
    // server's JIT would spend longer compiling one (some 12 ms for the due
    // list) than it saves in running it. Any role may set it for its session.
    exec("SET jit = off");
    exec("LISTEN ledgora_change");
}

PgResult PgConnection::exec(const QByteArray &sql, const std::vector<PgParam> &parameters, Retry retry)
{
    // During open() m_open is still false, so a dead connection fails here at once instead of
    // being made again.
    if (!isConnected() && (!m_open || !connectNow()))
        throw LedgerError(LedgerError::Kind::Unreachable, Message{MessageId::ServerConnectionLost, {ledgerName()}},
                          m_conn ? serverText(m_conn) : QString());

    std::vector<unsigned> types;
    std::vector<const char *> values;
    types.reserve(parameters.size());
    values.reserve(parameters.size());
    for (const PgParam &p : parameters) {
        types.push_back(p.type);
        // Points into the caller's parameters, which must stay unchanged until PQexecParams()
        // returns. A null pointer is sent as SQL NULL, unlike an empty text.
        values.push_back(p.text ? p.text->constData() : nullptr);
    }
    PGresult *result =
        PQexecParams(m_conn, sql.constData(), int(parameters.size()), types.data(), values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        // While waiting for the result libpq may also have read notifications from the socket. The
        // notifier would not fire for those, so they are collected here.
        deliverNotifications();
        return PgResult(result);
    }
    // Tells a lost connection from a statement the server refused. The error text is copied first,
    // because connectNow() below may replace m_conn.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString details = serverText(m_conn);
        PQclear(result);
        lose();
        // The second call passes Never, so a statement is sent twice at most. lose() has just
        // armed the timer; connectNow() stops it if it succeeds.
        if (retry == Retry::OnLostConnection && m_open && connectNow())
            return exec(sql, parameters, Retry::Never);
        throw LedgerError(LedgerError::Kind::Unreachable, Message{MessageId::ServerConnectionLost, {ledgerName()}},
                          details);
    }
    const LedgerError error = errorOf(result);
    PQclear(result);
    throw error;
}

// Sorts the error by SQLSTATE, single codes before whole classes: 23505 falls under "23" and
// becomes BadValue, 57P01 under "57P" and becomes Unreachable, while 57014 is matched alone as
// Busy. Without a result the state is empty and the kind is Database. Reads from result, so it
// must be called before PQclear().
LedgerError PgConnection::errorOf(PGresult *result) const
{
    const QByteArray state(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr);
    const QString details = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn)).trimmed();
    const QString name = ledgerName();
    using Kind = LedgerError::Kind;
    if (state == "42501")
        return {Kind::Denied, Message{MessageId::ServerDenied, {name}}, details};
    if (state == "42P01")
        return {Kind::MissingTable, Message{MessageId::ServerLedgerMissingTable, {name}}, details};
    if (state == "42703")
        return {Kind::MissingColumn, Message{MessageId::ServerLedgerMissingColumn, {name}}, details};
    if (state == "42883")
        return {Kind::NotALedger, Message{MessageId::ServerLedgerMissingFunction, {name}}, details};
    if (state == "53100")
        return {Kind::DiskFull, Message{MessageId::ServerDiskFull, {name}}, details};
    if (state == "55P03" || state == "40001" || state == "40P01" || state == "57014")
        return {Kind::Busy, Message{MessageId::ServerBusy, {name}}, details};
    if (state.startsWith("22") || state.startsWith("23"))
        return {Kind::BadValue, Message{MessageId::ServerRefusedValue, {name}}, details};
    if (state.startsWith("08") || state.startsWith("57P"))
        return {Kind::Unreachable, Message{MessageId::ServerConnectionLost, {name}}, details};
    return {Kind::Database, Message{MessageId::ServerFailed, {name}}, details};
}

PgResult PgConnection::run(Statement statement, const QList<QPair<QString, QString>> &parameters)
{
    QStringList names;
    const QByteArray sql = positionalText(Statements::text(statement), &names);
    std::vector<PgParam> values;
    for (const QString &name : names) {
        auto it = std::find_if(parameters.begin(), parameters.end(), [&](const auto &p) { return p.first == name; });
        // A name the statement uses but the caller did not give is bound as a null bigint; a given
        // parameter that the statement does not use is ignored.
        values.push_back(it == parameters.end() ? PgParam::null(PgType::Int8)
                                                : PgParam::bigint(parameterValue(name, it->second)));
    }
    // Resent after a lost connection, so only statements that change nothing belong here.
    return exec(sql, values, Retry::OnLostConnection);
}

// Copies the text character by character and swaps names for numbers: "x = :b AND y = :c OR z =
// :b" becomes "x = $1 AND y = $2 OR z = $1", with names b, c.
QByteArray PgConnection::positionalText(const QString &text, QStringList *names)
{
    QString out;
    QStringList found;
    // The quote character that is open, or null outside quotes. A doubled quote inside a text
    // closes and reopens it, which leaves the copy unchanged.
    QChar quote;
    auto isNameStart = [](QChar c) { return c.isLetter() || c == u'_'; };
    auto isNamePart = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        // True for both colons of "::": the first sees one after it, the second one before it.
        // Otherwise "::text" would be taken for a parameter named text.
        const bool cast = (i > 0 && text[i - 1] == u':') || (i + 1 < text.size() && text[i + 1] == u':');
        if (c == u':' && !cast && i + 1 < text.size() && isNameStart(text[i + 1])) {
            qsizetype end = i + 1;
            while (end < text.size() && isNamePart(text[end]))
                ++end;
            const QString name = text.mid(i + 1, end - i - 1);
            qsizetype number = found.indexOf(name);
            if (number < 0) {
                found.append(name);
                number = found.size() - 1;
            }
            out += u'$' + QString::number(number + 1);
            // The loop's ++i then moves to the first character after the name.
            i = end - 1;
            continue;
        }
        out += c;
    }
    if (names)
        *names = found;
    return out.toUtf8();
}

bool PgConnection::connectNow()
{
    const ConnectParams params(m_connectionInfo);
    PGconn *conn = PQconnectdbParams(params.keywords, params.values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        PQfinish(conn);
        return false;
    }
    // Only after success is the background attempt dropped; when this one fails, the timer or the
    // pending connection carries on.
    m_retryTimer->stop();
    retire(m_pendingNotifier);
    if (m_pending)
        PQfinish(m_pending);
    m_pending = nullptr;
    adopt(conn);
    try {
        startSession();
    } catch (const LedgerError &) {
        // If the new connection broke again, exec() has already called lose(), which arms the
        // timer.
        return false;
    }
    emit reconnected();
    return true;
}

void PgConnection::readSocket()
{
    if (!m_conn)
        return;
    // The input has to be consumed even when it is of no interest, or the socket stays readable
    // and the notifier keeps firing. A connection closed by the server also shows up here, without
    // any statement being run.
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        lose();
        return;
    }
    deliverNotifications();
}

void PgConnection::deliverNotifications()
{
    const int self = PQbackendPID(m_conn);
    // Only the first arrival queues a call; later ones join the list until it runs. Notifications
    // for gain, expen and gain again give one signal with gain and expen.
    const bool wasEmpty = m_arrived.isEmpty();
    while (PGnotify *n = PQnotifies(m_conn)) {
        const QString table = QString::fromUtf8(n->extra);
        // Changes made over this connection are notified to it as well and are skipped by their
        // process ID.
        if (n->be_pid != self && !m_arrived.contains(table))
            m_arrived.append(table);
        PQfreemem(n);
    }
    // Told on the next pass of the event loop, so that no listener runs in
    // the middle of a statement of this connection.
    if (wasEmpty && !m_arrived.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Emptied before the signal, so that a change arriving while the listeners run
                // queues a call of its own.
                const QStringList tables = std::exchange(m_arrived, {});
                if (!tables.isEmpty())
                    emit changedElsewhere(tables);
            },
            Qt::QueuedConnection);
}

void PgConnection::lose()
{
    // Done even when nothing else follows, because a dead socket stays readable and would signal
    // without end.
    retire(m_notifier);
    // A pending attempt or a running timer means that this loss was already told, so
    // connectionLost() is emitted once per outage.
    if (!m_open || m_pending || m_retryTimer->isActive())
        return;
    emit connectionLost();
    // The first attempt comes on the next pass of the event loop; m_retryMs applies only between
    // failed attempts.
    m_retryTimer->start(0);
}

void PgConnection::startReconnect()
{
    // Checked again because the ledger may have been closed or connected since the timer was
    // armed.
    if (!m_open || m_pending || isConnected())
        return;
    const ConnectParams params(m_connectionInfo);
    m_pending = PQconnectStartParams(params.keywords, params.values, 1);
    if (!m_pending || PQstatus(m_pending) == CONNECTION_BAD) {
        PQfinish(m_pending);
        m_pending = nullptr;
        m_retryTimer->start(m_retryMs);
        return;
    }
    // libpq asks that a connection just started be treated as waiting to write before the first
    // PQconnectPoll().
    m_pendingNotifier = std::make_unique<QSocketNotifier>(PQsocket(m_pending), QSocketNotifier::Write);
    connect(m_pendingNotifier.get(), &QSocketNotifier::activated, this, &PgConnection::pollReconnect);
}

void PgConnection::pollReconnect()
{
    // Made anew for each step, since both the direction to wait for and the socket itself can
    // change between polls, for example when libpq goes on to the next address of a host.
    retire(m_pendingNotifier);
    const PostgresPollingStatusType status = PQconnectPoll(m_pending);
    if (status == PGRES_POLLING_READING || status == PGRES_POLLING_WRITING) {
        m_pendingNotifier = std::make_unique<QSocketNotifier>(
            PQsocket(m_pending), status == PGRES_POLLING_READING ? QSocketNotifier::Read : QSocketNotifier::Write);
        connect(m_pendingNotifier.get(), &QSocketNotifier::activated, this, &PgConnection::pollReconnect);
        return;
    }
    // Cleared before startSession(), because lose() does nothing while m_pending is set and a
    // connection lost again there would not be retried.
    PGconn *conn = std::exchange(m_pending, nullptr);
    if (status != PGRES_POLLING_OK) {
        PQfinish(conn);
        m_retryTimer->start(m_retryMs);
        return;
    }
    adopt(conn);
    try {
        startSession();
    } catch (const LedgerError &) {
        return; // a connection lost again is retried by exec()
    }
    emit reconnected();
}
