/*
 * Runs a private PostgreSQL cluster for a test. The constructor makes the folder and records the
 * test's process id in it; the first start() sweeps abandoned folders, runs initdb and writes
 * pg_hba.conf, and each start() that finds no server running launches one and polls until it
 * answers. The data stays in the folder across stop() and start(), so a test can restart on the
 * same cluster. Operations that can fail return a text, where empty means success.
 */
#include "pgtestserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <libpq-fe.h>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A fixed port does not clash between servers running side by side: TCP is off, and the number
// only names the socket file inside each server's own folder.
constexpr int Port = 5432;
const char *const Prefix = "ledgora-pg-";

// A folder for the cluster whose socket path stays within the 107 bytes a
// Unix socket name may have.
QString baseDir()
{
    const QString temp = QDir::tempPath();
    // At most 59 characters here, a slash, 11 of prefix, 6 random ones and 14 for "/.s.PGSQL.5432"
    // make 91, within the limit for an ASCII path.
    return temp.size() < 60 ? temp : QStringLiteral("/tmp");
}

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    bool drop = false; // true when running as root
};

// Under root, the user the server runs as.
Account serverAccount()
{
    // Without root there is no user to change to, so drop stays false and the children run as the
    // caller.
    Account a;
    if (geteuid() != 0)
        return a;
    for (const char *name : {"postgres", "nobody"}) {
        if (const passwd *pw = getpwnam(name)) {
            a.uid = pw->pw_uid;
            a.gid = pw->pw_gid;
            a.drop = true;
            return a;
        }
    }
    return a;
}

// Signal 0 only tests for the process. EPERM means it exists but belongs to another user, and the
// check for a positive pid matters because kill() takes 0 as the caller's whole process group.
bool alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Reads the first line only, since postmaster.pid holds more lines after the process id. A missing
// file or a line that is no number gives 0.
pid_t pidInFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(f.readLine().trimmed().toLongLong());
}

// Removes the folders of earlier test servers whose test process has gone
// (killed before it could clean up), with any server still running there.
void sweepLeftovers()
{
    const QDir base(baseDir());
    const QStringList dirs = base.entryList({QString::fromLatin1(Prefix) + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : dirs) {
        QDir dir(base.filePath(name));
        const pid_t owner = pidInFile(dir.filePath(QStringLiteral("owner.pid")));
        // No readable owner means the folder stays, as its test may have just made it and not yet
        // written the file. This test's own folder stays because its owner is alive.
        if (owner == 0 || alive(owner))
            continue;
        const pid_t postmaster = pidInFile(dir.filePath(QStringLiteral("data/postmaster.pid")));
        if (alive(postmaster))
            kill(postmaster, SIGQUIT);
        dir.removeRecursively();
    }
}

QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the developer's own PostgreSQL settings may steer the tools.
    for (const QString &k : env.keys())
        if (k.startsWith(QStringLiteral("PG")))
            env.remove(k);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // The server's own folder comes first, so its tools win over others of the same name on the
    // PATH.
    env.insert(QStringLiteral("PATH"), PgTestServer::binDir() + u':' + env.value(QStringLiteral("PATH")));
    return env;
}

// Runs the child as the server's account, and has it told to quit
// (SIGQUIT: immediate shutdown) when the test process ends. The death
// signal is set after the change of user, which would clear it.
void prepareChild(QProcess &process, bool dropPrivileges)
{
    // The account and the parent's id are looked up before the fork: the modifier runs between
    // fork and exec, where getpwnam() is not safe to call.
    const Account a = serverAccount();
    const pid_t parent = getpid();
    const bool drop = dropPrivileges && a.drop;
    process.setChildProcessModifier([a, parent, drop] {
        // The user changes last, because after setuid() the process no longer has the right to
        // change its groups.
        if (drop && (setgroups(0, nullptr) != 0 || setgid(a.gid) != 0 || setuid(a.uid) != 0))
            _exit(127);
        prctl(PR_SET_PDEATHSIG, SIGQUIT);
        // If the test died before prctl() took effect, no signal would ever come; a changed parent
        // shows that, and the child gives up.
        if (getppid() != parent)
            _exit(127);
    });
}

} // namespace

PgTestServer::PgTestServer() : m_dir(baseDir() + u'/' + QString::fromLatin1(Prefix) + QStringLiteral("XXXXXX"))
{
    QFile owner(m_dir.filePath(QStringLiteral("owner.pid")));
    if (owner.open(QIODevice::WriteOnly))
        owner.write(QByteArray::number(qint64(getpid())) + '\n');
    const Account a = serverAccount();
    // The temporary folder is open to its owner only, so the server's account must own it to
    // create the cluster and the socket there.
    if (a.drop && chown(QFile::encodeName(m_dir.path()).constData(), a.uid, a.gid) != 0)
        qWarning("PgTestServer: cannot hand the folder to the server's user");
}

PgTestServer::~PgTestServer()
{
    // The server has to be gone before m_dir, destroyed after this body, removes the folder under
    // it.
    if (isRunning())
        stop(Stop::Fast);
}

QString PgTestServer::binDir()
{
    const QString fromEnv = qEnvironmentVariable("LEDGORA_PG_BIN");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted as numbers, since as text "9" would come after "16". Names that are no number count
    // as 0 and are tried last.
    std::sort(versions.begin(), versions.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (auto it = versions.crbegin(); it != versions.crend(); ++it)
        if (QFile::exists(lib.filePath(*it + QStringLiteral("/bin/postgres"))))
            return lib.filePath(*it + QStringLiteral("/bin"));
    return {};
}

QString PgTestServer::runTool(const QString &program, const QStringList &arguments, const QString &input,
                              bool dropPrivileges) const
{
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    prepareChild(p, dropPrivileges);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return program + QStringLiteral(": ") + p.errorString();
    // A null input sends nothing. Closing the channel afterwards gives the tool its end of input,
    // without which psql would go on waiting for more SQL.
    if (!input.isNull())
        p.write(input.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return program + QStringLiteral(" did not finish\n") + QString::fromUtf8(p.readAll());
    }
    const QString output = QString::fromUtf8(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" failed:\n") + (output.isEmpty() ? QStringLiteral("(no output)") : output);
    return {};
}

QString PgTestServer::start()
{
    if (isRunning())
        return {};
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder: ") + m_dir.errorString();
    const QString bin = binDir();
    if (bin.isEmpty())
        return QStringLiteral("no PostgreSQL server under /usr/lib/postgresql (scripts/install-deps installs it)");
    const QString data = m_dir.filePath(QStringLiteral("data"));
    if (!m_initialised) {
        sweepLeftovers();
        const QString failed = runTool(bin + QStringLiteral("/initdb"),
                                       {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                                        QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                                        QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("-N")});
        if (!failed.isEmpty())
            return failed;
        // Replaces the file initdb wrote. Truncating it keeps its owner, so the server's account
        // can still read it when the test runs as root.
        QFile hba(data + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write pg_hba.conf");
        // PostgreSQL uses the first line that matches a connection, so the test's lines must
        // precede the one that matches every local login.
        hba.write((m_hbaLines + QStringList{QStringLiteral("local all all trust")}).join(u'\n').toUtf8() + '\n');
        m_initialised = true;
    }

    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(toolEnvironment());
    m_server->setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_server->setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_server->setStandardInputFile(QProcess::nullDevice());
    prepareChild(*m_server, true);
    // The socket goes into the test's folder, and the empty listen_addresses turns TCP off.
    // wal_level=minimal needs max_wal_senders=0, or the server refuses to start.
    m_server->start(bin + QStringLiteral("/postgres"), {QStringLiteral("-D"), data,
                                                        QStringLiteral("-k"), m_dir.path(),
                                                        QStringLiteral("-p"), QString::number(Port),
                                                        QStringLiteral("-c"), QStringLiteral("listen_addresses="),
                                                        QStringLiteral("-c"), QStringLiteral("fsync=off"),
                                                        QStringLiteral("-c"), QStringLiteral("full_page_writes=off"),
                                                        QStringLiteral("-c"), QStringLiteral("shared_buffers=32MB"),
                                                        QStringLiteral("-c"), QStringLiteral("max_connections=40"),
                                                        QStringLiteral("-c"), QStringLiteral("wal_level=minimal"),
                                                        QStringLiteral("-c"), QStringLiteral("max_wal_senders=0"),
                                                        QStringLiteral("-c"), QStringLiteral("lc_messages=C")});
    if (!m_server->waitForStarted(10000))
        return QStringLiteral("postgres did not start: ") + m_server->errorString();

    const QByteArray ping = connectionInfo(QStringLiteral("postgres"), QStringLiteral("postgres")).toUtf8();
    QDeadlineTimer deadline(60000);
    // PQping reports OK only once the server accepts connections; while it is starting up or
    // recovering after an immediate stop, the loop goes on.
    while (PQping(ping.constData()) != PQPING_OK) {
        if (m_server->state() != QProcess::Running || deadline.hasExpired()) {
            // Stopping first means the server has finished writing before the log's end is read.
            stop(Stop::Immediate);
            return QStringLiteral("the server did not come up; its log ends:\n") + logTail();
        }
        // Serves as the pause between pings, ends early if the server exits, and lets QProcess
        // update state() without an event loop.
        m_server->waitForFinished(20);
    }
    return {};
}

void PgTestServer::stop(Stop how)
{
    if (!m_server)
        return;
    if (m_server->state() != QProcess::NotRunning) {
        kill(pid_t(m_server->processId()), how == Stop::Fast ? SIGINT : SIGQUIT);
        // A server still running after 60 seconds is killed outright, so a hung shutdown does not
        // block the test for good.
        if (!m_server->waitForFinished(60000)) {
            m_server->kill();
            m_server->waitForFinished();
        }
    }
    m_server.reset();
}

bool PgTestServer::isRunning() const { return m_server && m_server->state() != QProcess::NotRunning; }

QString PgTestServer::connectionInfo(const QString &user, const QString &database) const
{
    // libpq takes a host that begins with a slash as a socket folder. The names are put between
    // quotes unescaped, so they must hold no quote or backslash.
    return QStringLiteral("host='%1' port=%2 user='%3' dbname='%4'").arg(m_dir.path()).arg(Port).arg(user, database);
}

QString PgTestServer::setupLedger(const QStringList &arguments, QString *output) const
{
    QProcess p;
    QProcessEnvironment env = toolEnvironment();
    // Set after toolEnvironment() has removed the PG variables, so the script reaches this server
    // and not one from the developer's settings.
    env.insert(QStringLiteral("PGHOST"), m_dir.path());
    env.insert(QStringLiteral("PGPORT"), QString::number(Port));
    env.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(LEDGORA_SOURCE_DIR "/scripts/pg-setup-ledger"), arguments);
    p.waitForFinished(120000);
    const QString said = QString::fromUtf8(p.readAll());
    // Filled before the exit code is checked, so the caller has the output of a failed run too.
    if (output)
        *output = said;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("pg-setup-ledger failed:\n") + said;
    return {};
}

QString PgTestServer::psql(const QString &database, const QString &sql) const
{
    // ON_ERROR_STOP makes psql exit with an error at the first failing statement, which runTool()
    // turns into a text; without it a failed script could pass as success. As a mere client, psql
    // keeps the test's own user.
    return runTool(binDir() + QStringLiteral("/psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-d"), connectionInfo(QStringLiteral("postgres"), database)},
                   sql, false);
}

QString PgTestServer::logTail() const
{
    QFile log(m_dir.filePath(QStringLiteral("server.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    // Takes the last 3000 bytes, so the text may begin in the middle of a line.
    return QString::fromUtf8(log.readAll().right(3000));
}
