#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL server of a test's own: a fresh cluster (initdb) in a
// temporary folder, listening only on a Unix socket in that folder, with
// the bootstrap superuser "postgres" and trust authentication for local
// connections (unless hbaLines say otherwise). Tuned for speed, not for
// safety: fsync and full-page writes are off, so it is for tests only.
//
// The server runs as a direct child of the test (not detached by pg_ctl)
// and is told to quit when the test process ends however it ends, also
// when it is killed; the destructor stops it and removes the folder. Under
// root, the cluster belongs to and the server runs as the unprivileged
// user "postgres" (or "nobody"), since PostgreSQL refuses to run as root.
// Folders left by a test that was killed are removed by the next start().
//
// The binaries are taken from $LEDGORA_PG_BIN, else the newest
// /usr/lib/postgresql/*/bin.
class PgTestServer {
public:
    PgTestServer();
    ~PgTestServer();
    PgTestServer(const PgTestServer &) = delete;
    PgTestServer &operator=(const PgTestServer &) = delete;

    // Lines of pg_hba.conf put before "local all all trust"; set before the
    // first start().
    void setHbaLines(const QStringList &lines) { m_hbaLines = lines; }

    // Makes the cluster at the first call, then starts the server and waits
    // until it takes connections. Returns an empty text on success, else
    // what went wrong with the end of the server's log.
    QString start();

    enum class Stop { Fast, Immediate };
    // Stops the server: Fast disconnects every client and shuts down
    // cleanly; Immediate quits at once, as a crash does (the next start
    // recovers from the log). Waits until the server has gone.
    void stop(Stop how = Stop::Fast);
    bool isRunning() const;

    QString socketDir() const { return m_dir.path(); }
    // A libpq connection text for this server: the socket, the user and
    // the database (and nothing else).
    QString connectionInfo(const QString &user, const QString &database) const;

    // Runs scripts/pg-setup-ledger against this server as its superuser,
    // with these arguments. Returns an empty text on success, else its
    // output; `output`, when given, receives what it wrote either way.
    QString setupLedger(const QStringList &arguments, QString *output = nullptr) const;
    // Runs SQL through psql as the superuser (ON_ERROR_STOP); same result.
    QString psql(const QString &database, const QString &sql) const;

    // The binaries' folder found, or empty.
    static QString binDir();

private:
    QString runTool(const QString &program, const QStringList &arguments, const QString &input = {},
                    bool dropPrivileges = true) const;
    QString logTail() const;

    QTemporaryDir m_dir;
    QStringList m_hbaLines;
    bool m_initialised = false;
    std::unique_ptr<QProcess> m_server;
};
