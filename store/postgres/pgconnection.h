#pragma once

#include "pgresult.h"
#include "store/sqlite/statements.h"
#include "store/values/ledgererror.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct pg_conn;
class QSocketNotifier;
class QTimer;

// The connection of the program to a ledger on a PostgreSQL server (made by
// scripts/pg-setup-ledger), through libpq.
//
// Where the ledger is, is a libpq connection text: "host=… port=… dbname=…
// user=…", a URI, or "service=NAME" from pg_service.conf. The password, when
// the server asks for one, comes from ~/.pgpass (or passfile=), the service
// file or PGPASSWORD, as libpq finds it; this class never stores, logs or
// shows it. The connection always talks UTF-8.
//
// Statements carry values only as bound parameters. Every failure throws
// LedgerError with a Chinese message for the user and the server's own text
// as detail(). The connection listens for the changes that other programs
// commit (the tables' triggers notify on the channel ledgora_change) and
// tells them by changedElsewhere(). A connection that is lost (the server
// stopped or restarted, the network cut) is noticed, told by
// connectionLost(), and connected again in the background every
// retryInterval() milliseconds until it succeeds (reconnected()).
//
// Lives on one thread, with an event loop for the notifications and the
// reconnection.
class PgConnection : public QObject {
    Q_OBJECT
public:
    explicit PgConnection(QObject *parent = nullptr);
    ~PgConnection() override;

    QString connectionInfo() const { return m_connectionInfo; }
    // Takes effect at the next open().
    void setConnectionInfo(const QString &connectionInfo) { m_connectionInfo = connectionInfo; }

    int retryInterval() const { return m_retryMs; }
    void setRetryInterval(int milliseconds) { m_retryMs = milliseconds; }

    // Connects and checks that the database holds a ledger (the tables gain
    // and expen with their columns), then listens for changes. Throws
    // LedgerError: Login when the server wants a password that was not found
    // or refused the one given, Unreachable when the server cannot be
    // reached, MissingTable or MissingColumn for a database that is not a
    // ledger, BadValue for a connection text libpq cannot read. Does nothing
    // when already open.
    void open();
    void close();
    // True between open() and close(), also while the connection is lost.
    bool isOpen() const { return m_open; }
    // True while the server can be talked to.
    bool isConnected() const;

    // Which connection to the server statements go over now: a new number
    // each time the connection is made again. A transaction begun on one
    // does not go on on another.
    quint64 session() const { return m_session; }

    // What the user sees of where the ledger is: "数据库 NAME（服务器 HOST）".
    QString ledgerName() const;

    // Whether a statement that failed because the connection was lost is
    // sent once more on a new connection. Only for statements that change
    // nothing: for a change it is not known whether it was committed.
    enum class Retry { Never, OnLostConnection };

    // Runs one statement with its parameters ($1, $2, …) and returns its
    // result. When the connection is lost, it first tries once to connect
    // again. Throws LedgerError (see the class comment); Unreachable when
    // the connection is lost before or during the statement.
    PgResult exec(const QByteArray &sql, const std::vector<PgParam> &parameters = {}, Retry retry = Retry::Never);

    // Runs a statement of the catalogue as the pages do: its text, with each
    // named parameter bound by name to its text, read as a whole number
    // (parameterValue(); a text that is not one throws BadParameter before
    // anything is sent). A lost connection is retried once.
    PgResult run(Statement statement, const QList<QPair<QString, QString>> &parameters = {});

    // The statement text as the server takes it: the named parameters
    // (":b") replaced by positional ones ("$1"), the same name the same
    // number, and the names in the order of their numbers. Nothing inside
    // quotes is touched, nor a cast ("::").
    static QByteArray positionalText(const QString &text, QStringList *names);

signals:
    // Other programs committed changes to these tables ("gain", "expen").
    void changedElsewhere(const QStringList &tables);
    // The connection to the server was lost; statements fail with
    // Unreachable until reconnected().
    void connectionLost();
    void reconnected();

private:
    bool connectNow();
    void adopt(pg_conn *conn);
    void checkSchema();
    // Readies a new connection: JIT off, listening for changes.
    void startSession();
    void readSocket();
    void deliverNotifications();
    void lose();
    void startReconnect();
    void pollReconnect();
    [[noreturn]] void throwConnectFailure(pg_conn *conn);
    LedgerError errorOf(pg_result *result) const;

    QString m_connectionInfo;
    int m_retryMs = 1000;
    bool m_open = false;
    pg_conn *m_conn = nullptr;
    quint64 m_session = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer *m_retryTimer;
    pg_conn *m_pending = nullptr; // a reconnection under way
    std::unique_ptr<QSocketNotifier> m_pendingNotifier;
    QStringList m_arrived; // tables changed elsewhere, not yet told
};
