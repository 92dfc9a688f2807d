// The phone page's store and server: the one-time pairing codes, the
// tokens kept only as hashes, the checks against other sites' requests, and
// the HTTP paths as a client meets them (QNetworkAccessManager on
// 127.0.0.1): pairing, an entry saved through the same path as a typed one
// on both back ends, and every refusal.
#include "store/accounts/accountbook.h"
#include "store/accounts/accountspart.h"
#include "store/categories/categories.h"
#include "store/categories/categoriespart.h"
#include "store/dataset/dataset.h"
#include "store/phone/boundedlistener.h"
#include "store/phone/pairedphones.h"
#include "store/phone/pairingcodes.h"
#include "store/phone/phoneledger.h"
#include "store/phone/phoneserver.h"
#include "store/phone/requestguard.h"
#include "store/schema/ledgerschema.h"
#include "store/sqlite/ledgerconnection.h"
#include "store/sqlite/ledgerhistory.h"
#include "store/sqlite/statements.h"
#include "store/values/fieldkind.h"
#include "tests/support/backendledger.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The status stays 0 when no HTTP answer came, and `body` is empty when the answer is not a JSON
// object. `raw` keeps the bytes as they came, so a failed check can print them.
struct Reply {
    int status = 0;
    QJsonObject body;
    QByteArray raw;
    QByteArray setCookie;
};

// One phone: a client with its own cookies.
class Phone {
public:
    // The origin is joined to each path as it stands, so it must end without a slash and each path
    // must begin with one.
    explicit Phone(const QByteArray &origin) : m_origin(origin) {}

    // Sends one request and waits for its answer in a nested event loop. The server lives in the
    // same thread, so this loop is also what lets it run. Any method but "POST" goes out as a GET,
    // and its `body` and `contentType` are ignored.
    Reply send(const QByteArray &method, const QString &path, const QJsonObject &body = {}, const Headers &headers = {},
               const QByteArray &contentType = "application/json")
    {
        QNetworkRequest request(QUrl(QString::fromLatin1(m_origin) + path));
        if (method == "POST") {
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
            request.setRawHeader("X-Ledgora-Csrf", m_csrf);
        }
        // Set last, so a test's own headers replace those above and can also stand in for the Host
        // that Qt would send. forgedRequests and thePage rely on this.
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = method == "POST"
                                   ? m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact))
                                   : m_network.get(request);
        QEventLoop loop;
        // Connecting after the request was started loses nothing: the access manager works
        // asynchronously, and `finished` comes only once the event loop runs.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        Reply r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.raw = reply->readAll();
        r.body = QJsonDocument::fromJson(r.raw).object();
        r.setCookie = reply->rawHeader("Set-Cookie");
        // Any answer that carries a session token replaces the one kept here, and answers without
        // one leave it alone. Later POSTs send it back in X-Ledgora-Csrf.
        if (r.body.contains(QStringLiteral("csrf")))
            m_csrf = r.body.value(QStringLiteral("csrf")).toString().toLatin1();
        reply->deleteLater();
        return r;
    }
    // On success the access manager's cookie jar takes the phone's cookie from Set-Cookie and
    // sends it with later requests, so nothing needs to be copied by hand.
    Reply pair(const QString &code, const QString &name = QStringLiteral("妈妈的手机"))
    {
        return send("POST", QStringLiteral("/api/pair"), {{"code", code}, {"name", name}});
    }
    Reply state() { return send("GET", QStringLiteral("/api/state")); }
    // Sends neither category nor account, so it suits ledgers without those parts. The amount and
    // the date go as plain text, which lets refusedSave send what is no number or no day.
    Reply add(const QString &kind, const QString &amount, const QString &date, const QString &item,
              const QString &remark = {}, const Headers &headers = {})
    {
        return send("POST", QStringLiteral("/api/entry"),
                    {{"kind", kind}, {"amount", amount}, {"date", date}, {"item", item}, {"remark", remark}}, headers);
    }
    // The cookie stays, so the server still knows the phone while its writes lack the session
    // token. The next answer to state() brings the token back.
    void forgetCsrf() { m_csrf.clear(); }
    QNetworkAccessManager &network() { return m_network; }

private:
    QByteArray m_origin;
    QByteArray m_csrf;
    QNetworkAccessManager m_network;
};

// Taken from the system's clock in local time, not from the test's `clock`, which init() sets to a
// fixed day. Entries are dated by this one, while pairing codes age by the other.
QString today() { return QDate::currentDate().toString(Qt::ISODate); }

// A request made from the loopback address `from` (127.0.0.2 is this
// computer too), by hand, as no browser: the status and the body.
QPair<int, QJsonObject> postFrom(const QHostAddress &from, quint16 port, const QByteArray &host, const QByteArray &path,
                                 const QJsonObject &body)
{
    // The server answers in this thread's event loop: the client waits in it.
    QTcpSocket socket;
    // Binding before connecting fixes the sender's address, by which the server tells clients
    // apart when it counts failures and connections. No port is given, so the system picks one.
    if (!socket.bind(from))
        qFatal("cannot bind to %s", qPrintable(from.toString()));
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // The request is written only once the connection stands. The lambda refers to locals of this
    // function, which is sound because the loop below finishes before they go. Content-Length
    // counts the bytes of the encoded JSON, not its characters.
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] {
        socket.write("POST " + path + " HTTP/1.1\r\nHost: " + host
                     + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                     + QByteArray::number(json.size()) + "\r\n\r\n" + json);
    });
    QByteArray answer;
    QEventLoop loop;
    // The answer may come in pieces. It is complete when the blank line has been found and the
    // announced number of bytes follows it: with the head ending at 120 and a length of 35, at
    // least 159 bytes are needed. Until the blank line is there, `end` is -1 and the loop goes on.
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        const qsizetype end = answer.indexOf("\r\n\r\n");
        const QRegularExpressionMatch length =
            QRegularExpression(QStringLiteral("content-length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption)
                .match(QString::fromLatin1(answer.left(end)));
        if (end >= 0 && length.hasMatch() && answer.size() - end - 4 >= length.captured(1).toInt())
            loop.quit();
    });
    // Three more ways out of the loop, so that a closed connection, an error or ten seconds of
    // silence cannot hang the test. With no answer at all the status below becomes 0, which no
    // caller expects.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    // Picks up what was still in the buffer when the loop ended for another reason than a complete
    // answer.
    answer += socket.readAll();
    // "HTTP/1.1 " takes nine characters, so the three digits of the status start at index 9.
    const int status = answer.mid(9, 3).toInt();
    return {status, QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object()};
}

} // namespace

// Each test that needs a ledger calls open(), which builds the back end, the connection, the
// window's two lists, the phone ledger and the server on top of each other. The requests then
// travel over real sockets, and the results are checked in the answer, in the back end and in the
// lists.
class TestPhone : public QObject {
    Q_OBJECT

private:
    // One directory serves all the tests; init() removes the settings file in it, so no test finds
    // the phones of the one before.
    QTemporaryDir settingsDir;
    std::unique_ptr<BackendLedger> fixture;
    std::unique_ptr<LedgerConnection> connection;
    std::unique_ptr<Dataset> incomeList, expenseList; // as the window's
    std::unique_ptr<PhoneLedger> ledger;
    std::unique_ptr<PhoneServer> server;
    // Used by entryCategoryAndAccount alone. The phone ledger is given pointers to both `schema`
    // and `book`, so they must outlive it.
    LedgerSchema schema;
    std::unique_ptr<AccountBook> book;
    // The time as the pairing codes see it. They read it through a lambda at each call, so
    // assigning to it moves their time forward without any waiting.
    QDateTime clock;

    QString settingsPath() const { return settingsDir.filePath(QStringLiteral("Ledgora.conf")); }
    // Starts a server on a free port chosen by the system, so origin() and port() must be asked
    // for after this. Each call of the settings lambda opens the same file anew, which is how a
    // second server finds the phones the first one wrote. A failed start ends the run, since
    // nothing after it could work.
    std::unique_ptr<PhoneServer> makeServer()
    {
        auto made = std::make_unique<PhoneServer>(
            ledger.get(), [this] { return std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat); },
            [this] { return clock; });
        QString error;
        if (!made->start(QHostAddress::LocalHost, 0, &error))
            qFatal("the server did not start: %s", qPrintable(error));
        return made;
    }
    // Builds from the bottom up, because each object is given raw pointers to those made before
    // it. Both lists are read here, so a row that a test adds to the back end later is in them
    // only after another run.
    void open(const QString &backend)
    {
        fixture = std::make_unique<BackendLedger>(backend);
        QVERIFY2(fixture->failure().isEmpty(), qPrintable(fixture->failure()));
        connection = fixture->open();
        incomeList = std::make_unique<Dataset>(connection.get());
        expenseList = std::make_unique<Dataset>(connection.get());
        incomeList->run(Statement::AllIncome);
        expenseList->run(Statement::AllExpense);
        ledger = std::make_unique<PhoneLedger>(connection.get(), incomeList.get(), expenseList.get());
        server = makeServer();
    }
    // Pairs with the code the server holds now, which uses that code up. A test that wants to pair
    // again has to ask for current() afresh. The Phone keeps the origin it was given, so it
    // belongs to this server's port.
    std::unique_ptr<Phone> pairedPhone(const QString &name = QStringLiteral("妈妈的手机"))
    {
        auto phone = std::make_unique<Phone>(server->origin());
        const Reply r = phone->pair(server->codes().current(), name);
        if (r.status != 200)
            qFatal("pairing failed: %d %s", r.status, r.raw.constData());
        // Fetches the session token that writes must carry. Without it the phone's first POST
        // could be refused with 403 although its cookie is good.
        phone->state();
        return phone;
    }
    // A list's items, one text each.
    static QStringList items(Dataset &list)
    {
        // Column 3 holds the item in the income list and in the expense list alike, so one helper
        // serves both.
        QStringList out;
        for (int row = 0; row < list.recordCount(); ++row)
            out << list.text(row, 3);
        return out;
    }

private slots:
    // Runs before every test function and every data row, so each starts without paired phones and
    // at 09:00 on the same day, however far the last one moved the clock.
    void init()
    {
        QVERIFY(settingsDir.isValid());
        QFile::remove(settingsPath());
        clock = QDateTime(QDate(2027, 1, 4), QTime(9, 0), Qt::UTC);
    }
    // Takes everything down in the reverse of the order of use: the server before the phone ledger
    // it points to, that one before the book, the schema and the lists, and the connection before
    // the back end. QTest calls this after a failed test too, when some of the pointers may still
    // be null.
    void cleanup()
    {
        server.reset();
        ledger.reset();
        book.reset();
        schema = LedgerSchema();
        incomeList.reset();
        expenseList.reset();
        connection.reset();
        fixture.reset();
    }

    // A code is good once, for its lifetime; a new one replaces it; case
    // and blanks do not matter.
    void pairingCodes()
    {
        PairingCodes codes([this] { return clock; });
        const QString first = codes.issue();
        QCOMPARE(first.size(), PairingCodes::Length);
        // The code goes in with a blank at each end and in lower case, and is accepted all the
        // same.
        QCOMPARE(codes.redeem(u' ' + first.toLower() + u' '), PairingCodes::Outcome::Accepted);
        // A used code is answered like one that never existed: Wrong, not Expired.
        QCOMPARE(codes.redeem(first), PairingCodes::Outcome::Wrong);
        const QString second = codes.issue();
        QVERIFY(second != first);
        // Moves the clock by exactly the lifetime, which tests the boundary: at that second the
        // code has already expired. current() then gives an empty string, while redeeming the code
        // still names the reason.
        clock = clock.addSecs(PairingCodes::Lifetime);
        QCOMPARE(codes.current(), QString());
        QCOMPARE(codes.redeem(second), PairingCodes::Outcome::Expired);
        // The third code is replaced at once and so becomes Wrong although its own lifetime has
        // hardly begun.
        const QString third = codes.issue();
        codes.issue();
        QCOMPARE(codes.redeem(third), PairingCodes::Outcome::Wrong);
    }

    // After MaxFailuresPerClient wrong codes from one client within a
    // minute even its right one is not looked at, until the minute has
    // passed, while another client's is; after MaxFailures wrong codes from
    // many clients together, each below its own limit, nobody's is.
    void pairingRateLimit_data()
    {
        // `guessers` is the number of addresses that share the wrong tries, and `othersPair` tells
        // whether an address that has not guessed can still pair afterwards.
        QTest::addColumn<int>("guessers");
        QTest::addColumn<bool>("othersPair");
        QTest::newRow("one client guessing") << 1 << true;
        QTest::newRow("many clients guessing") << PairingCodes::MaxFailures << false;
    }
    void pairingRateLimit()
    {
        QFETCH(int, guessers);
        QFETCH(bool, othersPair);
        PairingCodes codes([this] { return clock; });
        const QString code = codes.issue();
        // One guesser goes up to its own limit. Many go up to the common limit, and since there
        // are as many of them as tries, each fails only once and stays below its own.
        const int failures = guessers == 1 ? PairingCodes::MaxFailuresPerClient : PairingCodes::MaxFailures;
        for (int i = 0; i < failures; ++i) {
            const QString guesser = QStringLiteral("192.168.1.%1").arg(100 + i % guessers);
            // Even the try that reaches the limit is still answered Wrong. The block shows from
            // the next try on.
            QCOMPARE(codes.redeem(QStringLiteral("WRONG%1").arg(i), guesser), PairingCodes::Outcome::Wrong);
        }
        const QString firstGuesser = QStringLiteral("192.168.1.100");
        // The right code is refused here without being used up: the same code is accepted further
        // down.
        QCOMPARE(codes.redeem(code, firstGuesser), PairingCodes::Outcome::RateLimited);
        QVERIFY(codes.secondsBlocked(firstGuesser) > 0);
        const QString family = QStringLiteral("192.168.1.7");
        // Zero seconds means not blocked, so the comparison must be true when only the guesser is
        // shut out and false when everyone is.
        QCOMPARE(codes.secondsBlocked(family) == 0, othersPair);
        if (othersPair) {
            QCOMPARE(codes.redeem(code, family), PairingCodes::Outcome::Accepted);
            return;
        }
        QCOMPARE(codes.redeem(code, family), PairingCodes::Outcome::RateLimited);
        // Exactly one window later the failures no longer count. The code was issued before the
        // wait and is still accepted, so FailureWindow has to be shorter than Lifetime for this
        // test to hold.
        clock = clock.addSecs(PairingCodes::FailureWindow);
        QCOMPARE(codes.secondsBlocked(firstGuesser), 0);
        QCOMPARE(codes.redeem(code, family), PairingCodes::Outcome::Accepted);
    }

    // The token is given once and kept only as its hash; a removed phone's
    // token finds nothing; names are cleaned of control characters.
    void tokensAreHashed()
    {
        PairedPhones phones;
        // The name carries blanks at both ends, a right-to-left override (U+202E) in the middle
        // and a line break. All of them must be gone from the stored name, and the visible
        // characters must stay.
        const QByteArray token = phones.add(QStringLiteral("  妈妈的\u202e手机\n "), clock);
        // An entry is known by its ledger, its table and its id together. The references cover two
        // tables and two ledgers, one named by a file path with non-ASCII characters, to see that
        // all survive the settings file.
        const PhoneEntryRef gain{QStringLiteral("/家/Ledgora.mdb"), QStringLiteral("gain"), 7};
        const PhoneEntryRef expense{QStringLiteral("/家/Ledgora.mdb"), QStringLiteral("expen"), 9};
        const PhoneEntryRef elsewhere{QStringLiteral("family on server"), QStringLiteral("expen"), 3};
        phones.addEntry(phones.phones().first().id, gain);
        phones.addEntry(phones.phones().first().id, expense);
        phones.addEntry(phones.phones().first().id, elsewhere);
        QCOMPARE(token.size(), 43);
        QCOMPARE(phones.phones().first().name, QStringLiteral("妈妈的手机"));
        QVERIFY(phones.find(token));
        // Changes only the last character: an A becomes B, anything else becomes A. The result is
        // therefore sure to differ and still has the right length, so it can fail only by its
        // content.
        QVERIFY(!phones.find(token.left(42) + (token.endsWith('A') ? 'B' : 'A')));
        QVERIFY(!phones.find(QByteArray()));
        {
            // The inner block matters: QSettings writes its changes out at the latest when it is
            // destroyed, and the file is read as raw bytes right after.
            QSettings settings(settingsPath(), QSettings::IniFormat);
            phones.writeTo(settings);
        }
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        QVERIFY(!kept.contains(token));
        QVERIFY(kept.contains(PairedPhones::hashOf(token)));
        PairedPhones again;
        QSettings settings(settingsPath(), QSettings::IniFormat);
        // A second object that knows nothing but the file must find the phone by the same token,
        // with its entries in the order they were added.
        again.readFrom(settings);
        QVERIFY(again.find(token));
        QCOMPARE(again.find(token)->entries, (QList<PhoneEntryRef>{gain, expense, elsewhere}));
        QVERIFY(again.remove(again.find(token)->id));
        QVERIFY(!again.find(token));
    }

    // Every write must come from the page itself.
    void writeChecks_data()
    {
        QTest::addColumn<Headers>("headers");
        // The token the server expects, as opposed to the one that arrives among the headers.
        QTest::addColumn<QByteArray>("csrf");
        QTest::addColumn<int>("refusal");
        const QByteArray own = "http://127.0.0.1:8765";
        const Headers json{{"Content-Type", "application/json"}};
        // Takes the headers by value, so `json` stays unchanged and each row starts from the same
        // list.
        const auto with = [&](Headers h, const QByteArray &name, const QByteArray &value) {
            h.append({name, value});
            return h;
        };
        using R = RequestGuard::Refusal;
        QTest::newRow("the page's own") << with(with(json, "Origin", own), "X-Ledgora-Csrf", "t") << QByteArray("t")
                                        << int(R::None);
        QTest::newRow("another site's origin")
            << with(with(json, "Origin", "http://evil.example"), "X-Ledgora-Csrf", "t") << QByteArray("t")
            << int(R::CrossSite);
        // This row has no Origin header, so Sec-Fetch-Site alone must be enough for the refusal.
        QTest::newRow("Sec-Fetch-Site cross-site")
            << with(with(json, "Sec-Fetch-Site", "cross-site"), "X-Ledgora-Csrf", "t") << QByteArray("t")
            << int(R::CrossSite);
        // "same-site" is refused as well, since it covers other hosts of the same site and other
        // ports of this one. The name is in lower case here because header names are compared
        // without regard to case.
        QTest::newRow("Sec-Fetch-Site same-site")
            << with(with(json, "sec-fetch-site", "same-site"), "X-Ledgora-Csrf", "t") << QByteArray("t")
            << int(R::CrossSite);
        // The token is right in this row and the next, so only the content type can be the reason.
        // A plain HTML form can send these two types but not application/json.
        QTest::newRow("a form's post") << with(Headers{{"Content-Type", "application/x-www-form-urlencoded"}},
                                               "X-Ledgora-Csrf", "t")
                                       << QByteArray("t") << int(R::NotJson);
        QTest::newRow("text/plain") << with(Headers{{"Content-Type", "text/plain"}}, "X-Ledgora-Csrf", "t")
                                    << QByteArray("t") << int(R::NotJson);
        QTest::newRow("no token") << json << QByteArray("t") << int(R::MissingCsrf);
        QTest::newRow("a wrong token") << with(json, "X-Ledgora-Csrf", "u") << QByteArray("t") << int(R::MissingCsrf);
        // An empty expected token means that none is asked for. A phone that is about to pair has
        // no session yet, so its request is judged by its origin and content type alone.
        QTest::newRow("pairing, no token asked") << with(json, "Origin", own) << QByteArray() << int(R::None);
    }
    void writeChecks()
    {
        QFETCH(Headers, headers);
        QFETCH(QByteArray, csrf);
        QFETCH(int, refusal);
        QCOMPARE(int(RequestGuard::checkWrite(headers, "http://127.0.0.1:8765", csrf)), refusal);
    }

    // Pairing, an entry, the month's list and totals, taking it back: the
    // entry goes in as a typed one does (one step of the history named
    // after the phone), the window's list takes it at once, and the same
    // on the server.
    void entryPath_data() { BackendLedger::addColumn(); }
    void entryPath()
    {
        QFETCH(QString, backend);
        open(backend);
        // Written straight into the back end, not by the phone. The list was read before that, so
        // it is run again to have the row.
        fixture->addExpense("12", today(), QStringLiteral("早饭"), QVariant());
        expenseList->run(Statement::AllExpense);
        auto phone = pairedPhone();
        const Reply state = phone->state();
        QCOMPARE(state.status, 200);
        QCOMPARE(state.body.value("phone").toString(), QStringLiteral("妈妈的手机"));
        QCOMPARE(state.body.value("expenseItems").toArray().first().toString(), QStringLiteral("早饭"));

        // Markup and SQL in the texts are data.
        const QString item = QStringLiteral("<b>午饭</b>'); drop table expen; --");
        const Reply saved = phone->add("expense", "23.50", today(), item, QStringLiteral("和同事"));
        QCOMPARE(saved.status, 200);
        // The month's total holds all entries, 12 + 23.50 = 35.5, while `entries` below lists only
        // what this phone added and so has one element, not two.
        QCOMPARE(saved.body.value("expenseTotal").toString(), QStringLiteral("35.5"));
        const QJsonArray entries = saved.body.value("entries").toArray();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().toObject().value("item").toString(), item);
        QCOMPARE(entries.first().toObject().value("amount").toString(), QStringLiteral("23.5"));
        QVERIFY(saved.body.value("canTakeBack").toBool());

        // Asks the back end itself: the table is still there and holds the item letter for letter,
        // markup and quote included.
        QVERIFY(fixture->state().join(u'\n').contains(item));
        // The label shows the amount as 23.5 though the phone sent 23.50, just as the answer does.
        QCOMPARE(connection->history()->nextUndo()->label,
                 QStringLiteral("手机“妈妈的手机”添加 %1 %2 23.5").arg(today(), item));
        QVERIFY(items(*expenseList).contains(item));

        const Reply income = phone->add("income", "8000", today(), QStringLiteral("工资"));
        QCOMPARE(income.status, 200);
        QCOMPARE(income.body.value("incomeTotal").toString(), QStringLiteral("8000"));
        // The phone's entries of both kinds stand in one list, so the income joins the expense
        // from before.
        QCOMPARE(income.body.value("entries").toArray().size(), 2);
        QVERIFY(items(*incomeList).contains(QStringLiteral("工资")));

        // Taking back takes the last one only, as one step of its own.
        const Reply back = phone->send("POST", QStringLiteral("/api/takeback"));
        QCOMPARE(back.status, 200);
        // Of the two entries the expense is left, because the income was the later one. The income
        // total is then the text "0", not an empty one.
        QCOMPARE(back.body.value("entries").toArray().size(), 1);
        QCOMPARE(back.body.value("incomeTotal").toString(), QStringLiteral("0"));
        QVERIFY(!items(*incomeList).contains(QStringLiteral("工资")));
        // Taking back adds a step to the history instead of removing the earlier one. This is why
        // a single undo can bring the entry back below.
        QCOMPARE(connection->history()->nextUndo()->label,
                 QStringLiteral("手机“妈妈的手机”撤回 %1 工资 8000").arg(today()));
        // The undo of the window brings it back, as for any deleted entry.
        connection->history()->undo();
        QVERIFY(fixture->state().join(u'\n').contains(QStringLiteral("工资")));
    }

    // With the ledger's categories and accounts the page offers both: the
    // kind's tree by path with the completed items' filings, the open
    // accounts with the phone's last one preselected. A new item is filed
    // under the category chosen and the entry goes to the account chosen,
    // with the entry in one step named after the phone (one undo takes all
    // three back). The ids are the phone's: each is looked up in the ledger.
    void entryCategoryAndAccount_data() { BackendLedger::addColumn(); }
    void entryCategoryAndAccount()
    {
        QFETCH(QString, backend);
        open(backend);
        fixture->addExpense("12", today(), QStringLiteral("早饭"), QVariant());
        auto phone = pairedPhone();
        // Without the parts nothing is offered.
        QVERIFY(phone->state().body.value("categories").isNull());
        QVERIFY(phone->state().body.value("accounts").isNull());
        // An account sent to a ledger without the accounts part is refused and not silently
        // dropped; otherwise the entry would be saved without what the user chose.
        QCOMPARE(phone
                     ->send("POST", QStringLiteral("/api/entry"),
                            {{"kind", "expense"}, {"amount", "1"}, {"date", today()}, {"item", "水"}, {"account", 1}})
                     .status,
                 422);

        // The parts arrive while the server is running and the phone is paired. useParts() below
        // is what makes the page offer them, with no new server and no new pairing.
        schema =
            LedgerSchema::bringUpToDate(*connection, {&categoriesPart(), &accountsPart()}, LedgerSchema::Use::FirstUse);
        QVERIFY2(schema.available("categories") && schema.available("accounts"), qPrintable(schema.message()));
        book = std::make_unique<AccountBook>(connection.get());
        ledger->useParts(&schema, book.get());
        Categories categories(*connection);
        // A new ledger's tree may have them already.
        const auto category = [&](Categories::Kind kind, std::optional<qint64> parent, const QString &name) {
            for (const Category &c : categories.list(kind))
                if (c.parent == parent && c.name == name)
                    return c.id;
            return categories.add(kind, parent, name);
        };
        const qint64 food = category(Categories::Kind::Expense, std::nullopt, QStringLiteral("餐饮"));
        const qint64 takeaway = category(Categories::Kind::Expense, food, QStringLiteral("外卖"));
        categories.file(Categories::Kind::Expense, {QStringLiteral("早饭")}, food);
        const qint64 bank = book->addAccount(QStringLiteral("银行卡"), QStringLiteral("银行卡"));
        const qint64 old = book->addAccount(QStringLiteral("旧卡"), QStringLiteral("银行卡"));
        // The account is copied, marked as closed and written back as a whole, so its other fields
        // keep their values.
        AccountBook::Account closed = *book->account(old);
        closed.closed = true;
        book->updateAccount(closed);
        const qint64 cash = book->defaultAccount().id;

        const QJsonObject state = phone->state().body;
        const QJsonObject expense = state.value("categories").toObject().value("expense").toObject();
        QStringList paths;
        for (const QJsonValue &c : expense.value("tree").toArray())
            paths << c.toObject().value("path").toString();
        QVERIFY2(paths.contains(QStringLiteral("餐饮 › 外卖")), qPrintable(paths.join(u',')));
        // `filed` maps an item to the id of its category, so the page can fill in the category
        // once the item is known.
        QCOMPARE(expense.value("filed").toObject().value(QStringLiteral("早饭")).toInteger(), food);
        const QJsonObject accounts = state.value("accounts").toObject();
        QStringList names;
        for (const QJsonValue &a : accounts.value("list").toArray())
            names << a.toObject().value("name").toString();
        QVERIFY(names.contains(QStringLiteral("银行卡")) && !names.contains(QStringLiteral("旧卡")));
        // This phone has not used any account yet, so the default one is preselected.
        QCOMPARE(accounts.value("chosen").toInteger(), cash);

        // What the phone may not send: nothing is written.
        const QString entries = QStringLiteral("SELECT count(*) FROM expen");
        const QString before = fixture->rows(entries).first().first();
        const qint64 wages = category(Categories::Kind::Income, std::nullopt, QStringLiteral("工资"));
        // Counted only after the income category was looked up, since adding it may itself leave a
        // step. From here on the number may change only through what the phone sends.
        const int steps = int(connection->history()->steps().size());
        // A null category or account means that the field is left out of the request altogether.
        struct Refused {
            const char *what;
            QJsonValue category, account;
            int status;
            const char *item;
        };
        // The first six rows send ids of the right form that do not fit the ledger or the entry,
        // and get 422. The last two send something that is no whole number and get 400. In the
        // fifth row even a subcategory of the item's own category counts as another one.
        const Refused refusals[] = {
            {"a category not in the ledger", 999999, QJsonValue(), 422, "午饭"},
            {"an income category for an expense", wages, QJsonValue(), 422, "午饭"},
            {"a closed account", QJsonValue(), old, 422, "午饭"},
            {"an account not in the ledger", QJsonValue(), 999999, 422, "午饭"},
            {"an item filed under another category", takeaway, QJsonValue(), 422, "早饭"},
            {"a category without an item", takeaway, QJsonValue(), 422, ""},
            {"a text for an id", QJsonValue(), QStringLiteral("1 or 1=1"), 400, "午饭"},
            {"a fraction for an id", 1.5, QJsonValue(), 400, "午饭"},
        };
        for (const Refused &r : refusals) {
            // Kind, amount and date are good in every row, so the refusal can only come from the
            // category, the account or their combination with the item.
            QJsonObject body{{"kind", "expense"}, {"amount", "30"}, {"date", today()}, {"item", r.item}};
            if (!r.category.isNull())
                body.insert("category", r.category);
            if (!r.account.isNull())
                body.insert("account", r.account);
            const Reply reply = phone->send("POST", QStringLiteral("/api/entry"), body);
            QVERIFY2(reply.status == r.status, r.what);
            QVERIFY2(!reply.body.value("error").toString().isEmpty(), r.what);
            QVERIFY2(fixture->rows(entries).first().first() == before, r.what);
        }
        // None of the refused requests may leave a step either, as an empty one would make the
        // window's next undo appear to do nothing.
        QCOMPARE(int(connection->history()->steps().size()), steps);

        const Reply saved = phone->send("POST", QStringLiteral("/api/entry"),
                                        {{"kind", "expense"},
                                         {"amount", "30"},
                                         {"date", today()},
                                         {"item", "午饭"},
                                         {"category", takeaway},
                                         {"account", bank}});
        QCOMPARE(saved.status, 200);
        // The answer to the save already carries the new preselection and the new filing, so the
        // page needs no second request to be up to date.
        QCOMPARE(saved.body.value("accounts").toObject().value("chosen").toInteger(), bank);
        QCOMPARE(saved.body.value("categories")
                     .toObject()
                     .value("expense")
                     .toObject()
                     .value("filed")
                     .toObject()
                     .value(QStringLiteral("午饭"))
                     .toInteger(),
                 takeaway);
        const QString key = fixture->rows(QStringLiteral("SELECT id FROM expen WHERE 消费者 = '午饭'")).first().first();
        const QString filing =
            QStringLiteral("SELECT category FROM item_category WHERE kind = 'expense' AND item = '午饭'");
        const QString account =
            QStringLiteral("SELECT account FROM entry_account WHERE entry_table = 'expen' AND entry_id = %1").arg(key);
        // Read from the tables directly, so that a mistake shared by the save and the answer would
        // show.
        QCOMPARE(fixture->rows(filing), QList<QStringList>{{QString::number(takeaway)}});
        QCOMPARE(fixture->rows(account), QList<QStringList>{{QString::number(bank)}});
        QCOMPARE(book->accountOf(QStringLiteral("expen"), key.toLongLong()), bank);
        // Entry, filing and account make three rows but only one step.
        QCOMPARE(int(connection->history()->steps().size()), steps + 1);
        QCOMPARE(connection->history()->nextUndo()->label,
                 QStringLiteral("手机“妈妈的手机”添加 %1 午饭 30").arg(today()));
        // An item already filed under the same category is simply saved; the
        // default account needs no row.
        QCOMPARE(phone
                     ->send("POST", QStringLiteral("/api/entry"),
                            {{"kind", "expense"},
                             {"amount", "5"},
                             {"date", today()},
                             {"item", "早饭"},
                             {"category", food},
                             {"account", cash}})
                     .status,
                 200);
        // The preselection follows the account used last, even when that is the default one.
        QCOMPARE(phone->state().body.value("accounts").toObject().value("chosen").toInteger(), cash);
        // Takes back the breakfast of 5, the newer of the two steps, so that the next undo meets
        // the lunch of 30.
        connection->history()->undo();

        // One undo takes the entry, its account and its filing back.
        connection->history()->undo();
        QCOMPARE(fixture->rows(QStringLiteral("SELECT count(*) FROM expen WHERE 消费者 = '午饭'")).first().first(),
                 QStringLiteral("0"));
        QVERIFY(fixture->rows(filing).isEmpty());
        QVERIFY(fixture->rows(account).isEmpty());
    }

    // A save the ledger refuses says why and writes nothing.
    // The month's totals the page shows stay the statistics statements'
    // own however the ledger changes: entries from the phone, typed in the
    // window, another program's, an undo, another month.
    //
    // With lists that keep the sums of the whole table (as the window's
    // do) the page takes those while they are sure; otherwise it keeps its
    // own.
    void monthTotals_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("listsKeepSums");
        for (const QString &backend : {BackendLedger::Sqlite, BackendLedger::Postgres})
            for (const bool keep : {false, true})
                QTest::addRow("%s, %s", qPrintable(backend), keep ? "lists keep sums" : "plain lists")
                    << backend << keep;
    }
    void monthTotals()
    {
        QFETCH(QString, backend);
        QFETCH(bool, listsKeepSums);
        open(backend);
        const QDate day = QDate::currentDate();
        // QDate shortens the day where needed (31 March gives the last day of February), so this
        // always falls in the month before.
        const QDate earlier = day.addMonths(-1);
        // The spy exists before the row is written, so the notice cannot slip by unseen. It is
        // waited for only with lists that keep sums.
        QSignalSpy first(connection.get(), &LedgerConnection::changedElsewhere);
        fixture->addExpense("1.5", day.toString(Qt::ISODate), QStringLiteral("早饭"), QVariant());
        if (listsKeepSums) {
            // The lists have to know which field is an amount and which a date before they can add
            // up a month. The sums themselves come with the runs below.
            incomeList->setFieldKind(QStringLiteral("本次进帐"), FieldKind::Amount);
            incomeList->setFieldKind(QStringLiteral("进帐时间"), FieldKind::Date);
            expenseList->setFieldKind(QStringLiteral("消费金额"), FieldKind::Amount);
            expenseList->setFieldKind(QStringLiteral("消费日期"), FieldKind::Date);
            incomeList->keepTableAndMonth({Statement::AllIncome, Statement::IncomeOfMonth, QStringLiteral("b"),
                                           QStringLiteral("c"), QStringLiteral("本次进帐"),
                                           QStringLiteral("进帐时间")});
            expenseList->keepTableAndMonth({Statement::AllExpense, Statement::ExpenseOfMonth, QStringLiteral("b"),
                                            QStringLiteral("c"), QStringLiteral("消费金额"),
                                            QStringLiteral("消费日期")});
            // Read after the entry above, as the window reads the ledger
            // again once it has seen another program's change.
            connection->lookForChangesElsewhere();
            QTRY_VERIFY(first.count() > 0);
            incomeList->run(Statement::AllIncome);
            expenseList->run(Statement::AllExpense);
            // Makes sure that these rows really test the kept sums. Without it the page could fall
            // back to its own totals and the test would pass all the same.
            QVERIFY(expenseList->monthSums());
        }
        auto phone = pairedPhone();
        // The statement run anew, as the statistics page runs it.
        const auto statementTotal = [this](const QDate &month) {
            // A new Dataset for each call, so nothing kept from earlier can colour the result. A
            // month without entries gives an empty text, which is turned into the "0" that the
            // page shows.
            Dataset list(connection.get());
            list.setFieldKind(QStringLiteral("l2"), FieldKind::Amount);
            list.run(Statement::ExpenseTotalOfMonth, {{QStringLiteral("c"), QString::number(month.year())},
                                                      {QStringLiteral("d"), QString::number(month.month())}});
            const QString total = list.text(0, 0);
            return total.isEmpty() ? QStringLiteral("0") : total;
        };
        // Names the month in the request, so the earlier month can be asked for at any time too.
        const auto shown = [&](const QDate &month) {
            return phone
                ->send("GET", QStringLiteral("/api/state?year=%1&month=%2").arg(month.year()).arg(month.month()))
                .body.value("expenseTotal")
                .toString();
        };
        QCOMPARE(shown(day), QStringLiteral("1.5"));

        QCOMPARE(phone->add("expense", "10", day.toString(Qt::ISODate), QStringLiteral("午饭")).status, 200);
        QCOMPARE(shown(day), QStringLiteral("11.5"));
        // Goes to the month before and must leave this month alone: after the next entry this
        // month shows 11.5 + 2.25 = 13.75.
        QCOMPARE(phone->add("expense", "0.25", earlier.toString(Qt::ISODate), QStringLiteral("上个月的")).status, 200);
        QCOMPARE(shown(earlier), QStringLiteral("0.25"));
        QCOMPARE(phone->add("expense", "2.25", day.toString(Qt::ISODate), QStringLiteral("晚饭")).status, 200);
        QCOMPARE(shown(day), QStringLiteral("13.75"));

        // Typed in the window.
        expenseList->append();
        // The fields are set by name, as a user would fill in the new row. The total moves by the
        // 5 only with post(), to 18.75.
        expenseList->setFieldText(expenseList->fieldIndex(QStringLiteral("消费金额")), QStringLiteral("5"));
        expenseList->setFieldText(expenseList->fieldIndex(QStringLiteral("消费日期")), day.toString(Qt::ISODate));
        expenseList->post();
        QCOMPARE(shown(day), QStringLiteral("18.75"));

        // Another program's, once the window has been told of it.
        QSignalSpy elsewhere(connection.get(), &LedgerConnection::changedElsewhere);
        // The fixture writes past the window's connection, so the total may follow only after the
        // look for changes has reported it; then 18.75 + 100 = 118.75.
        fixture->addExpense("100", day.toString(Qt::ISODate), QStringLiteral("别的程序"), QVariant());
        connection->lookForChangesElsewhere();
        QTRY_VERIFY(elsewhere.count() > 0);
        QCOMPARE(shown(day), QStringLiteral("118.75"));

        // The window's undo takes back the window's own entry.
        connection->history()->undo();
        // The last step of this history is the typed 5, since the 100 never passed through it:
        // 118.75 - 5 = 113.75.
        QCOMPARE(shown(day), QStringLiteral("113.75"));
        // Ends by comparing the page with the statistics statement itself, for both months, so the
        // sums worked out above are not the only witness.
        QCOMPARE(shown(day), statementTotal(day));
        QCOMPARE(shown(earlier), statementTotal(earlier));
    }

    void refusedSave_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("date");
        // A part that the error must contain, so the exact wording around it may change.
        QTest::addColumn<QString>("message");
        QTest::newRow("no amount") << "" << today() << "请填写金额。";
        QTest::newRow("letters") << "abc" << today() << "金额";
        QTest::newRow("no date") << "5"
                                 << ""
                                 << "请填写日期。";
        // The text has the form of a date but names a day that does not exist, so checking the
        // form alone would let it through.
        QTest::newRow("not a date") << "5"
                                    << "2027-02-30"
                                    << "日期";
    }
    void refusedSave()
    {
        QFETCH(QString, amount);
        QFETCH(QString, date);
        QFETCH(QString, message);
        open(BackendLedger::Sqlite);
        auto phone = pairedPhone();
        // The whole state is compared, not just a count, so a changed row would be noticed as well
        // as an added one.
        const QStringList before = fixture->state();
        const Reply r = phone->add("expense", amount, date, QStringLiteral("午饭"));
        QCOMPARE(r.status, 422);
        QVERIFY2(r.body.value("error").toString().contains(message), qPrintable(r.body.value("error").toString()));
        QCOMPARE(fixture->state(), before);
    }

    // Without a phone's token nothing is read or written; a removed phone
    // is refused at once.
    void noToken()
    {
        open(BackendLedger::Sqlite);
        Phone stranger(server->origin());
        QCOMPARE(stranger.state().status, 401);
        QCOMPARE(stranger.add("expense", "5", today(), QStringLiteral("偷记")).status, 401);
        stranger.network().cookieJar()->insertCookie(QNetworkCookie(PhoneServer::CookieName, "made-up-token"));
        QCOMPARE(stranger.state().status, 401);

        auto phone = pairedPhone();
        QCOMPARE(phone->state().status, 200);
        // The phone still has its cookie and its session token. Both must be worthless from the
        // next request on, for reading and for writing.
        server->removePhone(server->phones().phones().first().id);
        QCOMPARE(phone->state().status, 401);
        QCOMPARE(phone->add("expense", "5", today(), QStringLiteral("午饭")).status, 401);
        QCOMPARE(fixture->state(), QStringList());
    }

    // Pairing refusals: a wrong code, an expired one, a used one, and too
    // many guesses.
    void pairingRefusals()
    {
        open(BackendLedger::Sqlite);
        Phone phone(server->origin());
        QCOMPARE(phone.pair(QStringLiteral("ABCDEFGH")).status, 403);
        // Read after the wrong try, which shows that a single failure does not spoil the code for
        // its owner.
        const QString code = server->codes().current();
        const Reply first = phone.pair(code);
        QCOMPARE(first.status, 200);
        // HttpOnly keeps the cookie from scripts in the page, and SameSite=Strict keeps the
        // browser from sending it with requests that start on another site.
        QVERIFY(first.setCookie.contains("HttpOnly"));
        QVERIFY(first.setCookie.contains("SameSite=Strict"));
        // The code is used up; the window has a new one.
        Phone second(server->origin());
        const Reply again = second.pair(code);
        QCOMPARE(again.status, 403);
        QVERIFY(again.body.value("error").toString().contains(QStringLiteral("配对码不对")));
        QVERIFY(server->codes().current() != code);

        // The clock moves by the full lifetime after this code was issued, so it is this one that
        // is too old. The message differs from that for a wrong code and tells the user to get a
        // new one.
        const QString fresh = server->codes().issue();
        clock = clock.addSecs(PairingCodes::Lifetime);
        const Reply expired = second.pair(fresh);
        QCOMPARE(expired.status, 403);
        QVERIFY(expired.body.value("error").toString().contains(QStringLiteral("已过期")));
        QCOMPARE(second.state().status, 401);

        // The tries above came from the same address and count as failures. Waiting a full window
        // clears them, so the loop below starts from zero; the right code is issued after the wait
        // to be fresh.
        clock = clock.addSecs(PairingCodes::FailureWindow);
        const QString right = server->codes().issue();
        for (int i = 0; i < PairingCodes::MaxFailuresPerClient; ++i)
            QCOMPARE(second.pair(QStringLiteral("WRONG%1").arg(i)).status, 403);
        // The code is right, so 429 shows that the limit is checked before the code.
        const Reply limited = second.pair(right);
        QCOMPARE(limited.status, 429);
        QCOMPARE(second.state().status, 401);
        // Only the first pairing of this test left a phone; none of the refused ones did.
        QCOMPARE(server->phones().phones().size(), 1);
    }

    // A body beyond what any entry needs is refused before it is read as
    // JSON; a request that would go on and on is cut off at its bound, with
    // the same answer, and the server serves the next one.
    void oversizedRequests()
    {
        open(BackendLedger::Sqlite);
        Phone phone(server->origin());
        const QString code = server->codes().current();
        // The code is right and only the name is too long. The character takes three bytes in
        // UTF-8, so the body is about three times the bound.
        const Reply big = phone.pair(code, QString(PhoneServer::MaxBodyBytes, u'长'));
        QCOMPARE(big.status, 413);
        QVERIFY2(big.body.value("error").toString().contains(QStringLiteral("请求太大")), big.raw.constData());
        QCOMPARE(server->phones().phones().size(), 0);

        QTcpSocket flood;
        flood.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(flood.waitForConnected());
        flood.write("POST /api/pair HTTP/1.1\r\nHost: " + server->origin().mid(7)
                    + "\r\nContent-Type: application/json\r\nContent-Length: 100000000\r\n\r\n");
        const QByteArray chunk(4096, 'x');
        QByteArray answer;
        // Stops as soon as the head of the answer and the start of its JSON are there. If the
        // server never cut the request off, the bound on `sent` would end the loop and the checks
        // below would fail.
        for (int sent = 0; sent < 4 * BoundedListener::MaxRequestBytes && !answer.contains("\r\n\r\n{");
             sent += chunk.size()) {
            flood.write(chunk);
            flood.waitForBytesWritten(1000);
            // Gives the server, which runs in this thread, its turn to read. waitForBytesWritten()
            // handles only this socket and would not let the server get on.
            QTest::qWait(5);
            answer += flood.readAll();
        }
        // The macro evaluates its condition again and again, so each round adds what has arrived
        // meanwhile until the closing brace of the JSON is there.
        QTRY_VERIFY((answer += flood.readAll()).contains('}'));
        QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.constData());
        QVERIFY(QString::fromUtf8(answer).contains(QStringLiteral("请求太大")));

        // The same code still works, so neither oversized request used it up, and the server goes
        // on serving after the flood.
        QCOMPARE(phone.pair(code).status, 200);
    }

    // Wrong codes sent over and over from one address keep that address
    // out, not the family member pairing from another.
    void pairingWhileAnotherGuesses()
    {
        open(BackendLedger::Sqlite);
        const QHostAddress guesser(QStringLiteral("127.0.0.2"));
        const QByteArray host = server->origin().mid(7);
        // All tries up to the limit are answered as wrong codes. Only the one after them meets the
        // block, although it brings the right code.
        for (int i = 0; i < PairingCodes::MaxFailuresPerClient; ++i)
            QCOMPARE(postFrom(guesser, server->port(), host, "/api/pair", {{"code", QStringLiteral("WRONG%1").arg(i)}})
                         .first,
                     403);
        const auto refused =
            postFrom(guesser, server->port(), host, "/api/pair", {{"code", server->codes().current()}});
        QCOMPARE(refused.first, 429);
        QVERIFY(refused.second.value("error").toString().contains(QStringLiteral("秒后再试")));
        QCOMPARE(server->phones().phones().size(), 0);

        Phone family(server->origin());
        const Reply paired = family.pair(server->codes().current());
        QCOMPARE(paired.status, 200);
        QCOMPARE(family.state().status, 200);
        QCOMPARE(server->phones().phones().size(), 1);
    }

    // One address cannot take all the connections: beyond its share a new
    // one is closed at once, and a phone on another address is served.
    void connectionsPerAddress()
    {
        open(BackendLedger::Sqlite);
        // Owns the sockets, so they stay open and go on counting against the address until the
        // test ends.
        std::vector<std::unique_ptr<QTcpSocket>> held;
        // Runs one round more than the share allows, so the last socket is the one too many.
        for (int i = 0; i <= BoundedListener::MaxConnectionsPerClient; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QVERIFY(socket->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
            socket->connectToHost(QHostAddress::LocalHost, server->port());
            // The last socket is not waited for: the server may close it so soon that its
            // connected state is never seen here.
            if (i < BoundedListener::MaxConnectionsPerClient)
                QTRY_VERIFY(socket->state() == QAbstractSocket::ConnectedState);
            held.push_back(std::move(socket));
        }
        QTRY_COMPARE(held.back()->state(), QAbstractSocket::UnconnectedState);
        // Allows time for a wrong closing of the earlier sockets to show before the oldest is
        // checked.
        QTest::qWait(50);
        QCOMPARE(held.front()->state(), QAbstractSocket::ConnectedState);
        Phone family(server->origin());
        QCOMPARE(family.pair(server->codes().current()).status, 200);
    }

    // What another site could make a phone's browser send is refused, and
    // nothing is written.
    void forgedRequests_data()
    {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("withCsrf");
        QTest::addColumn<int>("status");
        // Carries the phone's cookie and even the right session token, so the refusal rests on the
        // origin alone.
        QTest::newRow("another site's script")
            << Headers{{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "cross-site"}}
            << QByteArray("application/json") << true << 403;
        // Browsers send the origin "null" for pages without one of their own, such as sandboxed
        // frames. The content type is wrong too, yet the status is 403 and not 415, so the origin
        // is judged before the type.
        QTest::newRow("another site's form")
            << Headers{{"Origin", "null"}} << QByteArray("application/x-www-form-urlencoded") << false << 403;
        // With no origin to judge, the content type is the first thing that fails, ahead of the
        // missing token.
        QTest::newRow("a form without its origin") << Headers{} << QByteArray("text/plain") << false << 415;
        QTest::newRow("no session token") << Headers{} << QByteArray("application/json") << false << 403;
        // The name in Host belongs to another site although the connection reaches this server, as
        // happens when a foreign name is made to resolve to this address. Cookie, token and
        // content type are right, so only the Host can be the reason.
        QTest::newRow("a name pointed at this address")
            << Headers{{"Host", "rebound.example:8765"}} << QByteArray("application/json") << true << 421;
    }
    void forgedRequests()
    {
        QFETCH(Headers, headers);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, withCsrf);
        QFETCH(int, status);
        open(BackendLedger::Sqlite);
        auto phone = pairedPhone();
        if (!withCsrf)
            phone->forgetCsrf();
        // The entry itself is a good one, so it would be saved if the request were let through.
        const Reply r =
            phone->send("POST", QStringLiteral("/api/entry"),
                        {{"kind", "expense"}, {"amount", "5"}, {"date", today()}, {"item", "x"}}, headers, contentType);
        QCOMPARE(r.status, status);
        QCOMPARE(fixture->state(), QStringList());
        // The page itself still can.
        if (!withCsrf)
            phone->state();
        // The same phone, with its token fetched again where it had been dropped, can still save.
        // A refusal must not end the pairing.
        QCOMPARE(phone->add("expense", "5", today(), QStringLiteral("x")).status, 200);
    }

    // The page is the program's own: small, nothing from elsewhere, kept
    // from caches and other sites' frames; a wrong Host is refused.
    void thePage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        // The code in the query is for the page's script; the server gives out the same page with
        // it.
        QTest::newRow("page") << "/?code=ABCD" << QByteArray("text/html; charset=utf-8");
        QTest::newRow("script") << "/phone.js" << QByteArray("text/javascript; charset=utf-8");
        QTest::newRow("style") << "/phone.css" << QByteArray("text/css; charset=utf-8");
    }
    void thePage()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        open(BackendLedger::Sqlite);
        Phone phone(server->origin());
        QNetworkRequest request(QUrl(QString::fromLatin1(server->origin()) + path));
        QNetworkReply *reply = phone.network().get(request);
        // Waits with the event loop running, which the server needs in order to answer.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->rawHeader("Content-Type"), type);
        QCOMPARE(reply->rawHeader("Cache-Control"), QByteArray("no-store"));
        QVERIFY(reply->rawHeader("Content-Security-Policy").startsWith("default-src 'self'"));
        QCOMPARE(reply->rawHeader("X-Frame-Options"), QByteArray("DENY"));
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        QVERIFY(body.size() > 100);
        // Absolute addresses are ruled out in all three files, so the phone loads nothing from
        // anywhere but this server.
        QVERIFY(!body.contains("http:") && !body.contains("https:") && !body.contains("//cdn"));
        // Items and remarks may contain markup, as in entryPath. A script that never touches
        // innerHTML cannot turn them into elements that way.
        QVERIFY(!body.contains("innerHTML"));
        // The three files together stay far below 200 KB.
        QVERIFY(body.size() < 40 * 1024);
        // The port is the right one and only the name differs, so a check of the port alone would
        // not pass this.
        const Reply rebound =
            phone.send("GET", path, {}, {{"Host", "rebound.example:" + QByteArray::number(server->port())}});
        QCOMPARE(rebound.status, 421);
    }

    // An entry typed in the window meanwhile is kept; the phone's entry
    // comes into the list once it is saved.
    void listBusyWithTyping()
    {
        open(BackendLedger::Sqlite);
        auto phone = pairedPhone();
        // The list is now in the middle of a new row. Reading it again at this moment would throw
        // away what has been typed.
        expenseList->append();
        expenseList->setFieldText(3, QStringLiteral("正在输入"));
        // The save must succeed although the list cannot take the new row yet; the ledger does not
        // wait for the window.
        QCOMPARE(phone->add("expense", "7", today(), QStringLiteral("手机记的")).status, 200);
        QCOMPARE(expenseList->state(), Dataset::State::Insert);
        QCOMPARE(expenseList->text(expenseList->currentRow(), 3), QStringLiteral("正在输入"));
        // Ends the typing, and only then may the list be read again. This can happen a little
        // later, so the phone's entry is waited for.
        expenseList->post();
        QTRY_VERIFY(items(*expenseList).contains(QStringLiteral("手机记的")));
        QVERIFY(items(*expenseList).contains(QStringLiteral("正在输入")));
    }

    // The phones outlive the server: a new one reads them from the settings.
    void phonesAreKept()
    {
        open(BackendLedger::Sqlite);
        auto phone = pairedPhone(QStringLiteral("爸爸的手机"));
        // The old server goes first, so the new one can know the phone only from the settings
        // file.
        server.reset();
        server = makeServer();
        // Takes the new server's origin, since the port may have changed.
        Phone same(server->origin());
        // Cookies belong to a host and not to a port, so the one given by the old server counts
        // for the new one too. The new client has no session token, and reading the state needs
        // none.
        for (const QNetworkCookie &c : phone->network().cookieJar()->cookiesForUrl(QUrl("http://127.0.0.1/")))
            same.network().cookieJar()->insertCookie(c);
        const Reply r = same.state();
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body.value("phone").toString(), QStringLiteral("爸爸的手机"));
    }
};

// Runs without a GUI, but with the application object that the sockets and event loops need.
QTEST_GUILESS_MAIN(TestPhone)
#include "tst_phone.moc"
