#include "jetreaderprocess.h"

#include "store/messages/message.h"
#include "store/values/ledgererror.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <new>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace JetReaderProcess {

namespace {

using Kind = LedgerError::Kind;

constexpr char ChildOption[] = "--read-jet-child";
constexpr auto StreamVersion = QDataStream::Qt_6_4;
// The child's start (loading the program's libraries) is not the reading:
// on a busy machine it may take long, and no file can make it hang.
constexpr int StartSeconds = 60;
constexpr int TickMs = 100;

// The records the child writes, each a type byte and its fields.
enum Record : quint8 {
    Started = 'S',     // the limits are set, the reading begins
    Progress = 'P',    // done, total
    Header = 'H',      // the ledger without its entries and changes
    Entry = 'E',       // table, amount, date, item, remark
    Change = 'C',      // one JetChange
    Failed = 'X',      // kind, message, detail: readJetLedger threw; the last record
    OutOfMemory = 'M', // the last record
    Done = 'Z',        // after the last entry and change
};

QString quoted(const QString &path) { return QStringLiteral("“%1”").arg(QFileInfo(path).absoluteFilePath()); }

qint64 defaultMemory(const QString &path)
{
    return (qint64(256) << 20) + 64 * std::max<qint64>(QFileInfo(path).size(), 0);
}

// An entry's value: a text, or NULL.
void writeValue(QDataStream &out, const QVariant &v)
{
    out << bool(v.isValid());
    if (v.isValid())
        out << v.toString();
}

QVariant readValue(QDataStream &in)
{
    bool present = false;
    in >> present;
    if (!present)
        return QVariant();
    QString text;
    in >> text;
    return text;
}

// --- the child ---------------------------------------------------------

// The child's limits: its address space may grow by `memory` bytes beyond
// what it holds now; its processor time is bounded (a backstop should the
// parent be gone); it writes no file and leaves no core dump.
void limitChild(qint64 memory, qint64 fileSize)
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
    const rlim_t seconds = rlim_t(60 + fileSize / (1 << 20));
    const rlimit cpu{seconds, seconds};
    setrlimit(RLIMIT_CPU, &cpu);
    QFile statm(QStringLiteral("/proc/self/statm"));
    qint64 pages = 0;
    if (statm.open(QIODevice::ReadOnly))
        pages = statm.readLine().split(' ').value(0).toLongLong();
    const rlim_t space = rlim_t(pages * sysconf(_SC_PAGESIZE) + memory);
    const rlimit as{space, space};
    setrlimit(RLIMIT_AS, &as);
}

int serve(const QString &path, qint64 memory)
{
    limitChild(memory, QFileInfo(path).size());
    QFile pipe;
    if (!pipe.open(STDOUT_FILENO, QIODevice::WriteOnly))
        return 1;
    QDataStream out(&pipe);
    out.setVersion(StreamVersion);
    out << quint8(Started);
    pipe.flush();
    try {
        const JetLedger ledger = readJetLedger(path, [&](qint64 done, qint64 total) {
            out << quint8(Progress) << done << total;
            pipe.flush();
            return true;
        });
        out << quint8(Header) << ledger.formatName << ledger.notes << quint64(ledger.changes.size());
        for (const JetLedger::Table &t : ledger.tables)
            out << t.name << t.nameInFile << quint64(t.sumUnits) << qint64(t.sumUnits >> 64) << t.amounts
                << quint64(t.entries.size());
        for (int t = 0; t < 2; ++t)
            for (const LedgerEntry &e : ledger.tables[t].entries) {
                out << quint8(Entry) << quint8(t);
                writeValue(out, e.amount);
                writeValue(out, e.date);
                writeValue(out, e.item);
                writeValue(out, e.remark);
            }
        for (const JetChange &c : ledger.changes)
            out << quint8(Change) << qint32(c.table) << c.row << c.column << c.from << c.to << c.reason << c.leftOut;
        out << quint8(Done);
    } catch (const LedgerError &e) {
        out << quint8(Failed) << qint32(e.kind()) << e.message() << e.detail();
    } catch (const std::bad_alloc &) {
        out << quint8(OutOfMemory);
    }
    pipe.flush();
    return out.status() == QDataStream::Ok ? 0 : 1;
}

// --- the parent --------------------------------------------------------

// Takes the child's records as they arrive, into the ledger.
class Receiver {
public:
    Receiver(QIODevice *device, const QString &path) : m_in(device), m_path(path) { m_in.setVersion(StreamVersion); }

    bool started = false;
    bool finished = false;
    qint64 done = 0;
    qint64 total = 0;

    // Reads every whole record that has arrived. Returns whether any did.
    bool take()
    {
        bool any = false;
        while (!finished && m_in.device()->bytesAvailable() > 0 && one())
            any = true;
        return any;
    }

    JetLedger ledger() &&
    {
        for (int t = 0; t < 2; ++t)
            if (m_ledger.tables[t].entries.size() != m_expected[t])
                broken();
        if (m_ledger.changes.size() != m_changes)
            broken();
        return std::move(m_ledger);
    }

    [[noreturn]] void broken() const
    {
        throw LedgerError(Kind::NotALedger, Message{MessageId::JetReadingFailed, {quoted(m_path)}});
    }

private:
    // Completes a record's transaction: false when the rest of it has not
    // arrived yet (it is read again from its start next time).
    bool commit()
    {
        if (m_in.commitTransaction())
            return true;
        if (m_in.status() != QDataStream::ReadPastEnd)
            broken();
        return false;
    }

    bool one()
    {
        m_in.startTransaction();
        quint8 type = 0;
        m_in >> type;
        switch (type) {
        case Started:
            if (!commit())
                return false;
            started = true;
            return true;
        case Progress: {
            qint64 d = 0, t = 0;
            m_in >> d >> t;
            if (!commit())
                return false;
            done = d;
            total = t;
            return true;
        }
        case Header: {
            JetLedger l;
            quint64 changes = 0;
            std::size_t expected[2] = {0, 0};
            m_in >> l.formatName >> l.notes >> changes;
            for (int t = 0; t < 2; ++t) {
                quint64 low = 0, count = 0;
                qint64 high = 0;
                m_in >> l.tables[t].name >> l.tables[t].nameInFile >> low >> high >> l.tables[t].amounts >> count;
                l.tables[t].sumUnits = (__int128(high) << 64) | __int128(low);
                expected[t] = std::size_t(count);
            }
            if (!commit())
                return false;
            l.path = m_path;
            m_ledger = std::move(l);
            m_changes = std::size_t(changes);
            m_expected[0] = expected[0];
            m_expected[1] = expected[1];
            return true;
        }
        case Entry: {
            quint8 table = 0;
            m_in >> table;
            LedgerEntry e;
            e.amount = readValue(m_in);
            e.date = readValue(m_in);
            e.item = readValue(m_in);
            e.remark = readValue(m_in);
            if (!commit())
                return false;
            if (table > 1 || m_ledger.tables[table].entries.size() >= m_expected[table])
                broken();
            m_ledger.tables[table].entries.push_back(std::move(e));
            return true;
        }
        case Change: {
            JetChange c;
            qint32 table = 0;
            m_in >> table >> c.row >> c.column >> c.from >> c.to >> c.reason >> c.leftOut;
            if (!commit())
                return false;
            if (table < 0 || table > 1 || m_ledger.changes.size() >= m_changes)
                broken();
            c.table = table;
            m_ledger.changes.push_back(std::move(c));
            return true;
        }
        case Failed: {
            qint32 kind = 0;
            QString message, detail;
            m_in >> kind >> message >> detail;
            if (!commit())
                return false;
            finished = true;
            if (kind < 0 || kind > qint32(Kind::Cancelled) || message.isEmpty())
                broken();
            throw LedgerError(Kind(kind), message, detail);
        }
        case OutOfMemory:
            if (!commit())
                return false;
            finished = true;
            throw LedgerError(Kind::NotALedger, Message{MessageId::JetReadingOutOfMemory, {quoted(m_path)}});
        case Done:
            if (!commit())
                return false;
            finished = true;
            return true;
        default:
            if (!commit())
                return false;
            broken();
        }
    }

    QDataStream m_in;
    QString m_path;
    JetLedger m_ledger;
    std::size_t m_expected[2] = {0, 0};
    std::size_t m_changes = 0;
};

// Ends the child, if it still runs, and waits for it.
void end(QProcess &child)
{
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(-1);
    }
}

} // namespace

std::optional<int> serveIfAsked(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], ChildOption) != 0)
        return std::nullopt;
    if (argc != 4)
        return 64;
    return serve(QFile::decodeName(argv[2]), QByteArray(argv[3]).toLongLong());
}

JetLedger read(const QString &path, const JetProgress &progress, const Limits &limits)
{
    QProcess child;
    // /proc/self/exe is this program even when its file has since been
    // replaced (an upgrade while it runs).
    child.setProgram(QStringLiteral("/proc/self/exe"));
    const qint64 memory = limits.memoryBytes > 0 ? limits.memoryBytes : defaultMemory(path);
    child.setArguments({QString::fromLatin1(ChildOption), path, QString::number(memory)});
    child.setStandardInputFile(QProcess::nullDevice());
    // libmdb's own warnings about a damaged file, in English, are not the user's.
    child.setStandardErrorFile(QProcess::nullDevice());
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's heap lies in address space it reserved at the
    // start, so RLIMIT_AS does not see it grow; its own limit on resident
    // memory stands in.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"))
                           + QStringLiteral(":hard_rss_limit_mb=%1").arg(256 + memory / (1 << 20)));
    child.setProcessEnvironment(environment);
#endif
    const pid_t parent = getpid();
    child.setChildProcessModifier([parent] {
        // The child ends with this process, even in the middle of a loop.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
    });
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(-1))
        throw LedgerError(Kind::Database, Message{MessageId::JetReaderNotStarted, {quoted(path)}}, child.errorString());

    Receiver receiver(&child, path);
    QElapsedTimer quiet;
    quiet.start();
    try {
        for (;;) {
            if (receiver.take())
                quiet.restart();
            if (receiver.finished)
                break;
            // Everything a finished child wrote has been read by now.
            if (child.state() == QProcess::NotRunning)
                receiver.broken();
            if (progress && !progress(receiver.done, receiver.total))
                throw LedgerError(Kind::Cancelled, Message{MessageId::ReadingCancelled});
            const int allowed = receiver.started ? limits.quietSeconds : StartSeconds;
            if (quiet.elapsed() > qint64(allowed) * 1000)
                throw LedgerError(Kind::NotALedger,
                                  Message{MessageId::JetReadingStalled, {quoted(path), QString::number(allowed)}});
            child.waitForReadyRead(TickMs);
        }
    } catch (...) {
        end(child);
        throw;
    }
    JetLedger ledger = std::move(receiver).ledger();
    if (!child.waitForFinished(10000))
        end(child);
    return ledger;
}

} // namespace JetReaderProcess
