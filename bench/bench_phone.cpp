// Benchmark of the phone page against the program's window on a ledger of
// --entries entries (default 20,000: a household's ten years):
// - a phone's save shown in the window: from the request leaving the phone
//   to the new row in the window's expense list, --saves times;
// - --phones phones (default 50) saving at once, each its next entry as soon
//   as the last is answered, for --seconds seconds (default 60): every
//   answered save must be in the file afterwards (nothing lost), and the
//   window's event loop must stay responsive: a 4 ms timer in the window's
//   thread measures the gaps between its ticks, the longest a frame would
//   have waited.
// The phones run in a thread of their own, as separate devices do, and talk
// only to 127.0.0.1. Prints a Markdown table; exits non-zero when an entry
// is lost or a save fails.
#include "bench/support/benchledger.h"
#include "store/dataset/dataset.h"
#include "store/phone/phoneserver.h"
#include "ui/phone/phonewindow.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using BenchLedger::fail;

QElapsedTimer sinceStart; // one clock for both threads

struct Options {
    int entries = 20000;
    int phones = 50;
    int seconds = 60;
    int saves = 20;
};

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int v = args[i + 1].toInt();
        if (args[i] == "--entries")
            o.entries = v;
        else if (args[i] == "--phones")
            o.phones = v;
        else if (args[i] == "--seconds")
            o.seconds = v;
        else if (args[i] == "--saves")
            o.saves = v;
        else
            fail("unknown option " + args[i] + " (--entries N, --phones N, --seconds N, --saves N)");
    }
    return o;
}

// The phones: in their own thread, one client (with its cookie) each.
class Phones : public QObject {
    Q_OBJECT
public:
    Phones(QByteArray origin, int count) : m_origin(std::move(origin)), m_count(count) {}

    // Counted as they come back, read by the window's thread at the end.
    std::atomic<int> saved{0};
    std::atomic<int> failed{0};
    std::vector<int> perPhone; // answered saves of each phone

public slots:
    // Pairs every phone, each with a code the window's thread gives.
    void pair(const std::function<QString()> &code)
    {
        perPhone.assign(std::size_t(m_count), 0);
        for (int p = 0; p < m_count; ++p) {
            m_clients.push_back(std::make_unique<QNetworkAccessManager>());
            const QJsonObject body{{"code", code()}, {"name", QStringLiteral("手机%1").arg(p + 1)}};
            if (post(p, "/api/pair", body) != 200)
                fail(QStringLiteral("phone %1 was not paired").arg(p + 1));
            if (get(p) != 200)
                fail(QStringLiteral("phone %1 reads nothing").arg(p + 1));
        }
    }
    // One save of phone 0, its item given.
    void saveOne(const QString &item)
    {
        if (post(0, "/api/entry", entry(item)) != 200)
            fail("a single save failed");
    }
    // Every phone saves in a loop until `until` (sinceStart, ms).
    void saveAll(qint64 until)
    {
        m_until = until;
        for (int p = 0; p < m_count; ++p)
            next(p);
    }

signals:
    void allDone();

private:
    QJsonObject entry(const QString &item) const
    {
        return {{"kind", "expense"},
                {"amount", "12.5"},
                {"date", QDate::currentDate().toString(Qt::ISODate)},
                {"item", item},
                {"remark", "bench"}};
    }
    QNetworkRequest request(int p, const QByteArray &path) const
    {
        QNetworkRequest r(QUrl(QString::fromLatin1(m_origin + path)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        r.setRawHeader("X-Ledgora-Csrf", m_csrf.value(p));
        return r;
    }
    int wait(QNetworkReply *reply, int p)
    {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (answer.contains("csrf"))
            m_csrf[p] = answer.value("csrf").toString().toLatin1();
        reply->deleteLater();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    int post(int p, const QByteArray &path, const QJsonObject &body)
    {
        return wait(m_clients[std::size_t(p)]->post(request(p, path), QJsonDocument(body).toJson()), p);
    }
    int get(int p) { return wait(m_clients[std::size_t(p)]->get(request(p, "/api/state")), p); }
    void next(int p)
    {
        if (sinceStart.elapsed() >= m_until) {
            if (++m_finished == m_count)
                emit allDone();
            return;
        }
        const QString item = QStringLiteral("bench-phone-%1-%2").arg(p).arg(perPhone[std::size_t(p)]);
        QNetworkReply *reply =
            m_clients[std::size_t(p)]->post(request(p, "/api/entry"), QJsonDocument(entry(item)).toJson());
        connect(reply, &QNetworkReply::finished, this, [this, reply, p] {
            reply->deleteLater();
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
                ++perPhone[std::size_t(p)];
                ++saved;
            } else {
                ++failed;
            }
            next(p);
        });
    }

    QByteArray m_origin;
    int m_count;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_clients;
    QHash<int, QByteArray> m_csrf;
    qint64 m_until = 0;
    int m_finished = 0;
};

// The gaps between the ticks of a 4 ms timer in the window's thread: the
// longest a frame would have waited for the event loop.
class LoopLatency : public QObject {
public:
    LoopLatency()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(Interval);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = sinceStart.nsecsElapsed();
            if (m_last)
                m_gaps.push_back(double(now - m_last) / 1e6);
            m_last = now;
        });
    }
    void start()
    {
        m_gaps.clear();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double quantile(double q) const
    {
        std::vector<double> v = m_gaps;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
    }
    double worst() const { return m_gaps.empty() ? 0 : *std::max_element(m_gaps.begin(), m_gaps.end()); }
    qsizetype over(double ms) const
    {
        return std::count_if(m_gaps.begin(), m_gaps.end(), [ms](double gap) { return gap > ms; });
    }
    qsizetype ticks() const { return qsizetype(m_gaps.size()); }

private:
    static constexpr int Interval = 4;
    QTimer m_timer;
    std::vector<double> m_gaps;
    qint64 m_last = 0;
};

int countRows(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Options options = parse(app.arguments());
    sinceStart.start();
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const QString path = dir.filePath("Ledgora.mdb");
    std::mt19937_64 rng(3232);
    const char *items[] = {"买菜", "房租", "工资", "水电费", "交通", "奖金", "早饭", "孩子学费"};
    BenchLedger::make(path, options.entries, [&](int i) {
        const QByteArray amount =
            QByteArray::number(qint64(rng() % 100000)) + "." + QByteArray::number(qint64(rng() % 100));
        const QByteArray date =
            QDate::currentDate().addDays(-qint64(i) * 3650 / qMax(1, options.entries)).toString(Qt::ISODate).toUtf8();
        return BenchLedger::Entry{i % 2, amount, date, items[rng() % 8], std::nullopt};
    });

    MainWindow window{MainWindowOptions(path)};
    window.show();
    auto *action = window.findChild<QAction *>(QStringLiteral("PhoneAction"));
    action->trigger();
    auto *phoneWindow = window.findChild<PhoneWindow *>(QStringLiteral("PhoneWindow"));
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    auto *portBox = phoneWindow->findChild<QSpinBox *>(QStringLiteral("PhonePort"));
    auto *address = phoneWindow->findChild<QComboBox *>(QStringLiteral("PhoneAddress"));
    portBox->setValue(port);
    address->setCurrentIndex(address->findText(QStringLiteral("127.0.0.1")));
    emit portBox->editingFinished();
    PhoneServer *server = phoneWindow->server();
    if (!server->isRunning() || server->address() != QHostAddress(QHostAddress::LocalHost))
        fail("the phone page did not start on 127.0.0.1");
    auto *expenses = window.findChild<Dataset *>(QStringLiteral("ADOQuery2"));
    const int itemField = expenses->fieldIndex(QStringLiteral("消费者"));

    QThread thread;
    Phones phones(server->origin(), options.phones);
    phones.moveToThread(&thread);
    thread.start();
    const auto inPhones = [&](const std::function<void()> &work) {
        QMetaObject::invokeMethod(&phones, work, Qt::QueuedConnection);
    };

    // Pairing, each phone with the code the window shows then.
    bool paired = false;
    inPhones([&] {
        phones.pair([&] {
            QString code;
            QMetaObject::invokeMethod(
                server, [&] { code = server->codes().current(); }, Qt::BlockingQueuedConnection);
            return code;
        });
        QMetaObject::invokeMethod(
            &app, [&] { paired = true; }, Qt::QueuedConnection);
    });
    while (!paired)
        app.processEvents(QEventLoop::WaitForMoreEvents);

    // A phone's save until the window's list has it.
    std::vector<double> shown;
    for (int s = 0; s < options.saves; ++s) {
        const QString item = QStringLiteral("bench-single-%1").arg(s);
        bool seen = false;
        const auto watch = QObject::connect(expenses, &Dataset::rowInserted, [&](int row) {
            if (expenses->text(row, itemField) == item)
                seen = true;
        });
        const qint64 sent = sinceStart.nsecsElapsed();
        inPhones([&phones, item] { phones.saveOne(item); });
        while (!seen)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        shown.push_back(double(sinceStart.nsecsElapsed() - sent) / 1e6);
        QObject::disconnect(watch);
    }
    std::sort(shown.begin(), shown.end());

    // Every phone at once.
    const int before = countRows(path, "select count(*) from expen where 消费者 like 'bench-phone-%'");
    LoopLatency latency;
    latency.start();
    bool done = false;
    QObject::connect(&phones, &Phones::allDone, &app, [&] { done = true; });
    const qint64 until = sinceStart.elapsed() + qint64(options.seconds) * 1000;
    inPhones([&phones, until] { phones.saveAll(until); });
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    latency.stop();
    thread.quit();
    thread.wait();
    const int inFile = countRows(path, "select count(*) from expen where 消费者 like 'bench-phone-%'") - before;
    int inList = 0;
    for (int row = 0; row < expenses->recordCount(); ++row)
        inList += expenses->text(row, itemField).startsWith(QStringLiteral("bench-phone-"));

    std::printf("| Figure (%d entries, %d phones, %d s) | Result |\n|---|---|\n", options.entries, options.phones,
                options.seconds);
    std::printf("| a phone's save shown in the window, median of %d | %.1f ms |\n", options.saves,
                shown[shown.size() / 2]);
    std::printf("| a phone's save shown in the window, slowest | %.1f ms |\n", shown.back());
    std::printf("| saves answered by all phones at once | %d (%.1f a second) |\n", phones.saved.load(),
                phones.saved.load() / double(options.seconds));
    std::printf("| saves refused | %d |\n", phones.failed.load());
    std::printf("| answered saves in the file / in the window's list | %d / %d |\n", inFile, inList);
    std::printf(
        "| gap between two ticks of a 4 ms timer, median / 99th percentile / longest | %.2f / %.2f / %.2f ms |\n",
        latency.quantile(0.5), latency.quantile(0.99), latency.worst());
    std::printf("| timer ticks / gaps over 16 ms | %lld / %lld |\n", qlonglong(latency.ticks()),
                qlonglong(latency.over(16)));
    const bool lost = inFile != phones.saved.load() || inList != phones.saved.load();
    if (lost || phones.failed.load() > 0) {
        std::fprintf(stderr, "bench_phone: entries lost or refused\n");
        return 1;
    }
    return 0;
}

#include "bench_phone.moc"
