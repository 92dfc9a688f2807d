// Crash safety of the ledger: a writer process posts, changes and deletes
// entries without pause and is killed with SIGKILL at random moments. After
// every kill the file must be sound, hold every entry the writer had been
// told was saved, exactly as it was posted, and nothing of a post that was
// still under way except the whole of it.

#include "store/dataset/dataset.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/statements.h"
#include "store/sqlite/storeinternal.h"
#include "store/values/money.h"
#include "tests/support/ledgerfixture.h"
#include "tests/support/testseed.h"

#include "tests/support/ledgertables.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>

#include <QtTest>

#include <sqlite3.h>

#include <array>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

// An entry as posted: amount, date, item, remark, all texts.
using Entry = std::array<QString, 4>;
using TableRows = QMap<qint64, Entry>;

QByteArray encode(const QString &s) { return s.toUtf8().toBase64(); }
QString decode(const QByteArray &b) { return QString::fromUtf8(QByteArray::fromBase64(b)); }

QByteArray encode(const Entry &e)
{
    return encode(e[0]) + ' ' + encode(e[1]) + ' ' + encode(e[2]) + ' ' + encode(e[3]);
}

Entry decodeEntry(const QList<QByteArray> &parts, int from)
{
    return {decode(parts.value(from)), decode(parts.value(from + 1)), decode(parts.value(from + 2)),
            decode(parts.value(from + 3))};
}

QString describe(const Entry &e)
{
    auto shortText = [](const QString &s) {
        return s.size() > 40 ? s.left(40) + QStringLiteral("…(%1)").arg(s.size()) : s;
    };
    return QStringLiteral("[%1 | %2 | %3 | %4]")
        .arg(shortText(e[0]), shortText(e[1]), shortText(e[2]), shortText(e[3]));
}

// A text of random characters from several scripts, astral ones included.
QString randomText(QRandomGenerator &rng, int length, bool multiLine)
{
    static const char32_t Pieces[] = {U'a', U'Z', U'7',  U' ', U'收', U'入', U'帐', U'消', U'费', U'é', U'ß',
                                      U'€', U'😀', U'𠀀', U'𝄞', U'"',  U'\'', U';',  U'%',  U'\\', U'\t'};
    QString s;
    s.reserve(length);
    for (int i = 0; i < length; ++i) {
        if (multiLine && rng.bounded(30) == 0) {
            s += QStringLiteral("\r\n");
            continue;
        }
        const char32_t c =
            rng.bounded(4) == 0 ? char32_t(0x4e00 + rng.bounded(0x5000)) : Pieces[rng.bounded(int(std::size(Pieces)))];
        s += QString::fromUcs4(&c, 1);
    }
    return s;
}

// An entry with all four values set; the item starts with the serial so
// that every posted version is told apart.
Entry randomEntry(QRandomGenerator &rng, qint64 serial)
{
    const std::int64_t units = rng.bounded(10) == 0 ? std::int64_t(rng.generate64() >> 1) * (rng.bounded(2) ? 1 : -1)
                                                    : std::int64_t(rng.bounded(100000000)) - 20000000;
    const QDate date = QDate(2000, 1, 1).addDays(rng.bounded(12000));
    // Now and then a remark over several pages, so that a post writes
    // overflow pages and takes long enough to be cut in the middle.
    const int remarkLength = rng.bounded(8) == 0 ? 2000 + rng.bounded(12000) : rng.bounded(200);
    return {Money::toText(units), date.toString(Qt::ISODate),
            QStringLiteral("W%1 ").arg(serial) + randomText(rng, 1 + rng.bounded(20), false),
            randomText(rng, remarkLength, true)};
}

void say(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    const char *p = out.constData();
    qsizetype left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
        if (n <= 0)
            _exit(4);
        p += n;
        left -= n;
    }
}

// The writer: posts in a loop through the program's dataset, announcing
// each operation before it starts ("I", "E", "D") and acknowledging it
// ("A serial id") after the call returned. Runs until it is killed.
int writerMain(const QStringList &args)
{
    const QString path = args.value(2);
    QRandomGenerator rng(args.value(3).toUInt());
    qint64 serial = args.value(4).toLongLong();
    LedgerConnection connection;
    connection.setDatabaseName(path);
    try {
        connection.open();
        std::unique_ptr<Dataset> sets[2];
        int fields[2][4];
        for (int t = 0; t < 2; ++t) {
            sets[t] = std::make_unique<Dataset>(&connection);
            sets[t]->addSql(Statements::text(Tables[t].all));
            sets[t]->open();
            for (int c = 0; c < 4; ++c)
                fields[t][c] = sets[t]->fieldIndex(Tables[t].columns[c]);
        }
        say("ready");
        for (;;) {
            const int t = int(rng.bounded(2));
            Dataset &ds = *sets[t];
            const int op = ds.recordCount() < 5 ? 0 : int(rng.bounded(100));
            ++serial;
            if (op < 60) {
                const Entry e = randomEntry(rng, serial);
                say("I " + QByteArray::number(t) + ' ' + QByteArray::number(serial) + ' ' + encode(e));
                if (rng.bounded(2))
                    ds.append();
                else
                    ds.insert();
                for (int c = 0; c < 4; ++c)
                    ds.setFieldValue(fields[t][c], e[std::size_t(c)]);
                ds.post();
                say("A " + QByteArray::number(serial) + ' ' + ds.fieldValue(ds.keyField()).toByteArray());
            } else {
                const int row = int(rng.bounded(ds.recordCount()));
                ds.setCurrentRow(row);
                const QByteArray id = ds.fieldValue(ds.keyField()).toByteArray();
                if (op < 85) {
                    const Entry e = randomEntry(rng, serial);
                    say("E " + QByteArray::number(t) + ' ' + QByteArray::number(serial) + ' ' + id + ' ' + encode(e));
                    ds.edit();
                    for (int c = 0; c < 4; ++c)
                        ds.setFieldValue(fields[t][c], e[std::size_t(c)]);
                    ds.post();
                } else {
                    say("D " + QByteArray::number(t) + ' ' + QByteArray::number(serial) + ' ' + id);
                    ds.remove();
                }
                say("A " + QByteArray::number(serial) + ' ' + id);
            }
        }
    } catch (const LedgerError &e) {
        say("X " + encode(e.message()));
        return 3;
    }
}

// What the parent knows: the rows every acknowledged operation left, and
// the one operation that was announced but not acknowledged when the
// writer died.
struct Pending {
    char op = 0; // 'I', 'E', 'D' or 0 for none
    int table = 0;
    qint64 serial = 0;
    qint64 id = 0;
    Entry entry;
};

struct Model {
    TableRows rows[2];
    Pending pending;
    qint64 serial = 0;
    int acknowledged = 0;
};

// Applies the complete lines of the writer's output to the model. Returns
// an error text, or an empty one.
QString applyOutput(Model &m, const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    // The last piece has no line end yet (or is empty): the writer died
    // while writing it, before doing what it would have announced.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> p = lines[i].split(' ');
        const QByteArray &tag = p.value(0);
        if (tag == "ready")
            continue;
        if (tag == "X")
            return QStringLiteral("the writer failed: ") + decode(p.value(1));
        if (tag == "I" || tag == "E" || tag == "D") {
            if (m.pending.op)
                return QStringLiteral("operation %1 was never acknowledged").arg(m.pending.serial);
            m.pending = Pending{tag[0], p.value(1).toInt(), p.value(2).toLongLong(), 0, {}};
            if (tag == "I")
                m.pending.entry = decodeEntry(p, 3);
            else
                m.pending.id = p.value(3).toLongLong();
            if (tag == "E")
                m.pending.entry = decodeEntry(p, 4);
            m.serial = std::max(m.serial, m.pending.serial);
            continue;
        }
        if (tag == "A") {
            if (!m.pending.op || p.value(1).toLongLong() != m.pending.serial)
                return QStringLiteral("acknowledgement without its operation: ") + QString::fromLatin1(lines[i]);
            const qint64 id = p.value(2).toLongLong();
            TableRows &rows = m.rows[m.pending.table];
            switch (m.pending.op) {
            case 'I':
                if (rows.contains(id))
                    return QStringLiteral("a new entry got the id %1 of an existing one").arg(id);
                rows.insert(id, m.pending.entry);
                break;
            case 'E':
                if (!rows.contains(id))
                    return QStringLiteral("changed entry %1 is not known").arg(id);
                rows[id] = m.pending.entry;
                break;
            case 'D':
                if (!rows.remove(id))
                    return QStringLiteral("deleted entry %1 is not known").arg(id);
                break;
            }
            ++m.acknowledged;
            m.pending = {};
            continue;
        }
        return QStringLiteral("unexpected line from the writer: ") + QString::fromUtf8(lines[i].left(80));
    }
    return {};
}

// The rows of a table as an independent reader sees them. Every value
// must be a text; anything else is reported in `error`.
TableRows fileRows(const LedgerFixture &fixture, int table, QString &error)
{
    TableRows rows;
    const TableInfo &info = Tables[table];
    const auto result = fixture.rows(
        QStringLiteral("select id, %1, %2, %3, %4 from %5")
            .arg(info.columns[0], info.columns[1], info.columns[2], info.columns[3], QString::fromLatin1(info.name)));
    for (const QVariantList &r : result) {
        Entry e;
        for (int c = 0; c < 4; ++c) {
            if (r[c + 1].typeId() != QMetaType::QString)
                error =
                    QStringLiteral("%1 row %2 column %3 holds %4, not the posted text")
                        .arg(QString::fromLatin1(info.name), r[0].toString(), info.columns[c],
                             r[c + 1].isValid() ? QString::fromLatin1(r[c + 1].typeName()) : QStringLiteral("NULL"));
            e[std::size_t(c)] = r[c + 1].toString();
        }
        rows.insert(r[0].toLongLong(), e);
    }
    return rows;
}

// The rows of a table as the program sees them after opening the file.
TableRows programRows(LedgerConnection &connection, int table)
{
    Dataset ds(&connection);
    ds.addSql(Statements::text(Tables[table].all));
    ds.open();
    int fields[4];
    for (int c = 0; c < 4; ++c)
        fields[c] = ds.fieldIndex(Tables[table].columns[c]);
    TableRows rows;
    for (int r = 0; r < ds.recordCount(); ++r) {
        Entry e;
        for (int c = 0; c < 4; ++c)
            e[std::size_t(c)] = ds.value(r, fields[c]).toString();
        rows.insert(ds.value(r, ds.keyField()).toLongLong(), e);
    }
    return rows;
}

// Compares the file's rows with the model; the pending operation may have
// happened entirely or not at all. Brings the model up to the file.
QString reconcile(Model &m, TableRows actual[2], int &pendingApplied)
{
    for (int t = 0; t < 2; ++t) {
        TableRows &expected = m.rows[t];
        const bool pendingHere = m.pending.op && m.pending.table == t;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const qint64 id = it.key();
            const bool touched = pendingHere && m.pending.id == id;
            if (!actual[t].contains(id)) {
                if (touched && m.pending.op == 'D')
                    continue;
                return QStringLiteral("%1 entry %2 %3 was acknowledged but is gone")
                    .arg(QString::fromLatin1(Tables[t].name))
                    .arg(id)
                    .arg(describe(it.value()));
            }
            const Entry &got = actual[t][id];
            if (got == it.value())
                continue;
            if (touched && m.pending.op == 'E' && got == m.pending.entry)
                continue;
            return QStringLiteral("%1 entry %2 is %3, but %4 was acknowledged")
                .arg(QString::fromLatin1(Tables[t].name))
                .arg(id)
                .arg(describe(got), describe(it.value()));
        }
        for (auto it = actual[t].cbegin(); it != actual[t].cend(); ++it) {
            if (expected.contains(it.key()))
                continue;
            if (pendingHere && m.pending.op == 'I' && it.value() == m.pending.entry && !m.pending.id) {
                m.pending.id = it.key();
                continue;
            }
            return QStringLiteral("%1 holds entry %2 %3 that no post made whole")
                .arg(QString::fromLatin1(Tables[t].name))
                .arg(it.key())
                .arg(describe(it.value()));
        }
    }
    // Whatever the file shows of the interrupted operation is now the truth.
    if (m.pending.op) {
        TableRows &rows = m.rows[m.pending.table];
        const TableRows &now = actual[m.pending.table];
        bool applied = false;
        if (m.pending.op == 'I')
            applied = m.pending.id != 0;
        else if (m.pending.op == 'D')
            applied = !now.contains(m.pending.id);
        else
            applied = now.value(m.pending.id) == m.pending.entry && rows.value(m.pending.id) != m.pending.entry;
        if (applied)
            ++pendingApplied;
        if (now.contains(m.pending.id))
            rows[m.pending.id] = now[m.pending.id];
        else
            rows.remove(m.pending.id);
        m.pending = {};
    }
    return {};
}

} // namespace

class TestCrash : public QObject {
    Q_OBJECT

private slots:
    void durabilitySettings();
    void killedWhilePosting();
};

// Every commit must be on disk when post() returns: the connection syncs
// the journal, the file and, after the journal is deleted, its folder.
void TestCrash::durabilitySettings()
{
    LedgerFixture fixture;
    LedgerConnection connection;
    connection.setDatabaseName(fixture.path());
    connection.open();
    auto pragma = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        QVariant v;
        if (sqlite3_prepare_v2(StoreInternal::handle(connection), sql, -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return v.toString();
    };
    QCOMPARE(pragma("PRAGMA journal_mode"), QStringLiteral("delete"));
    // 2 is FULL, 3 is EXTRA: only EXTRA syncs the folder after the journal
    // is deleted, without which a power cut can bring the journal back and
    // roll back a commit that was reported as saved.
    QCOMPARE(pragma("PRAGMA synchronous"), QStringLiteral("3"));
}

void TestCrash::killedWhilePosting()
{
    // At least Kills rounds; on a loaded machine more of the kills land
    // outside a post, so further rounds are made (up to MaxRounds) until
    // enough have cut a post short for the test to prove something.
    constexpr int Kills = 240;
    constexpr int WantedWithPending = Kills / 2;
    constexpr int MaxRounds = 4 * Kills;
    const quint32 seed = testSeed();
    QRandomGenerator rng(seed);
    LedgerFixture fixture;
    Model model;
    int killedInStartUp = 0;
    int killedWithPending = 0;
    int pendingApplied = 0;
    int hotJournals = 0;
    qint64 entriesChecked = 0;
    QElapsedTimer clock;
    clock.start();

    int round = 0;
    for (; round < MaxRounds && (round < Kills || killedWithPending < WantedWithPending); ++round) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--writer"), fixture.path(), QString::number(rng.generate()),
                      QString::number(model.serial + 1)});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        QByteArray output;
        // Most kills land while the writer posts; every tenth lands during
        // its start-up, when it opens the file after the last kill.
        const bool inStartUp = round % 10 == 9;
        if (!inStartUp) {
            QDeadlineTimer ready(60000);
            while (!output.contains("ready\n") && !ready.hasExpired() && writer.state() == QProcess::Running) {
                writer.waitForReadyRead(int(std::max<qint64>(1, ready.remainingTime())));
                output += writer.readAllStandardOutput();
            }
            QVERIFY2(output.contains("ready\n"), output.constData() + writer.readAllStandardError());
        }
        QDeadlineTimer moment(std::chrono::microseconds(inStartUp ? rng.bounded(40000) : 1000 + rng.bounded(60000)));
        while (!moment.hasExpired() && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(int(std::max<qint64>(1, moment.remainingTime())));
            output += writer.readAllStandardOutput();
        }
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished(-1);
        output += writer.readAllStandardOutput();
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit,
                 qPrintable(QStringLiteral("the writer ended by itself: ") + QString::fromUtf8(output.right(400))
                            + QString::fromUtf8(writer.readAllStandardError())));

        const QString error = applyOutput(model, output);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error)));
        if (!output.contains("ready\n"))
            ++killedInStartUp;
        if (model.pending.op)
            ++killedWithPending;
        if (QFile::exists(fixture.path() + QStringLiteral("-journal")))
            ++hotJournals;

        // The program itself opens the file first, as at the next start:
        // it must take the file, roll back what was cut off and list it.
        TableRows seen[2];
        {
            LedgerConnection connection;
            connection.setDatabaseName(fixture.path());
            try {
                connection.open();
                for (int t = 0; t < 2; ++t)
                    seen[t] = programRows(connection, t);
            } catch (const LedgerError &e) {
                QFAIL(qPrintable(
                    QStringLiteral("round %1: the program cannot open the ledger: %2").arg(round).arg(e.message())));
            }
        }
        QCOMPARE(fixture.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        TableRows actual[2];
        QString typeError;
        for (int t = 0; t < 2; ++t) {
            actual[t] = fileRows(fixture, t, typeError);
            QVERIFY2(seen[t] == actual[t], "the program lists other rows than the file holds");
        }
        QVERIFY2(typeError.isEmpty(), qPrintable(typeError));
        const QString mismatch = reconcile(model, actual, pendingApplied);
        QVERIFY2(mismatch.isEmpty(),
                 qPrintable(QStringLiteral("round %1 (seed %2): %3").arg(round).arg(seed).arg(mismatch)));
        entriesChecked += model.rows[0].size() + model.rows[1].size();
    }

    qInfo("%d kills in %lld ms: %d during start-up, %d with a post under way (%d of them found complete in the file, "
          "the rest not at all), %d journals left beside the file; %d acknowledged operations, %lld entry checks, "
          "%lld entries at the end",
          round, clock.elapsed(), killedInStartUp, killedWithPending, pendingApplied, hotJournals, model.acknowledged,
          entriesChecked, qint64(model.rows[0].size() + model.rows[1].size()));
    // The test proves something only when most kills cut a post short.
    QVERIFY2(killedWithPending >= WantedWithPending, "too few kills landed while a post was under way");
    QVERIFY(model.acknowledged > Kills);
}

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return writerMain(app.arguments());
    }
    QCoreApplication app(argc, argv);
    TestCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
