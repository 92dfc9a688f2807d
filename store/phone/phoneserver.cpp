/*
 * Serves the bookkeeping page for phones and its JSON calls over HTTP, and keeps the list of
 * paired phones. The page, script and style sheet are answered straight away, while the API calls
 * are copied into a queue that a zero timer works off one at a time. A queued handler checks the
 * Host header first, then who is calling and, for writes, where the call comes from, before it
 * reaches the ledger. The handlers share the phone list, which is saved at once after a pairing or
 * removal and after a short delay otherwise, and the cached item lists, which must be filled
 * before the categories are built. The address, port and secret they rely on are set by a
 * successful start().
 */
#include "phoneserver.h"

#include "boundedlistener.h"
#include "phoneledger.h"
#include "requestguard.h"
#include "store/values/ledgererror.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>
#include <QtHttpServer/QHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>

#include <cmath>

// The page is a resource of this static library: a program that links it
// keeps the resource only when it is named.
static void initPageResource() { Q_INIT_RESOURCE(phonepage); }

namespace {

using Status = QHttpServerResponse::StatusCode;

// Gives refusals one shape, {"error": message}. "paired": false is added only where the caller
// passes it, so its absence says nothing about the pairing.
QHttpServerResponse refusal(const QString &message, Status status, bool paired = true)
{
    QJsonObject body{{QStringLiteral("error"), message}};
    if (!paired)
        body.insert(QStringLiteral("paired"), false);
    return QHttpServerResponse(body, status);
}

// Shared by the listener and enqueue(), so a phone reads the same text whichever of them turns the
// request down.
QString tooLargeMessage() { return QStringLiteral("请求太大，已拒绝。手机记一笔账用不了这么多内容。"); }

QHttpServerResponse notPaired()
{
    return refusal(QStringLiteral("这部手机还没有配对，或已在电脑上被移除。请扫描电脑上“手机记账”窗口中的二维码。"),
                   Status::Unauthorized, false);
}

// Nothing is kept by a cache, framed by another page, sniffed for another
// type, or loaded from anywhere but here.
QHttpServerResponse withHeaders(QHttpServerResponse &&response)
{
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("X-Frame-Options", "DENY");
    response.setHeader("Referrer-Policy", "no-referrer");
    // With 'self' as the default, inline scripts and styles are refused as well, which is why the
    // script and the style sheet have routes of their own.
    response.setHeader("Content-Security-Policy",
                       "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    // The response can be moved but not copied, so it is handed on by move.
    return std::move(response);
}

// The body as a JSON object, or nothing when it is not one.
template<typename Request>
std::optional<QJsonObject> jsonBody(const Request &request)
{
    // An empty or broken body fails in the parser. A body such as [1] parses but is an array, so
    // it needs the second test.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Who guesses a pairing code, for its limit: the IPv4 address, or the
// first 64 bits of an IPv6 one (a network hands a device a whole /64, and
// any address in it).
QString clientOf(const auto &request)
{
    // The conversion also succeeds for an IPv4 address mapped into IPv6, so a device counts as one
    // client in either form.
    bool isV4 = false;
    const quint32 v4 = request.client.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR v6 = request.client.toIPv6Address();
    // Bytes 8 to 15 are the lower 64 bits. With them cleared, all addresses of one /64 give the
    // same key.
    for (int i = 8; i < 16; ++i)
        v6[i] = 0;
    return QHostAddress(v6).toString() + QStringLiteral("/64");
}

// Takes 32 bytes from the system's generator, each 0 to 255. The array starts uninitialized, which
// is fine only because the loop writes every byte.
QByteArray secretBytes()
{
    QByteArray bytes(32, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Seconds the phone's last seen may lag behind before it is written: a
// request is no reason to write the settings file each time.
constexpr int SaveDelay = 2000;

} // namespace

// Prepares the timers and reads the saved phones, but does not listen until start(). Without a
// settings factory the phones live in memory only. The handlers use the ledger pointer, so the
// ledger must outlive the serving.
PhoneServer::PhoneServer(PhoneLedger *ledger, SettingsFactory settings, PairingCodes::Clock clock, QObject *parent)
    : QObject(parent), m_ledger(ledger), m_settings(std::move(settings)), m_codes(std::move(clock)),
      m_saveTimer(new QTimer(this)), m_nextAnswer(new QTimer(this))
{
    initPageResource();
    m_nextAnswer->setSingleShot(true);
    // A zero interval fires when the event loop comes round again, so the window's own events get
    // their turn between two requests.
    m_nextAnswer->setInterval(0);
    connect(m_nextAnswer, &QTimer::timeout, this, &PhoneServer::answerNext);
    m_saveTimer->setSingleShot(true);
    // The interval is in milliseconds: 2000 makes two seconds.
    m_saveTimer->setInterval(SaveDelay);
    connect(m_saveTimer, &QTimer::timeout, this, &PhoneServer::save);
    if (m_settings)
        m_phones.readFrom(*m_settings());
}

// Serving ends first, so no handler can change the phones after the last write. A save still
// pending is done here because its timer goes away with this object.
PhoneServer::~PhoneServer()
{
    stop();
    if (m_saveTimer->isActive())
        save();
}

bool PhoneServer::isRunning() const { return m_listener && m_listener->isListening(); }

QByteArray PhoneServer::origin() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_address.toString());
    url.setPort(m_port);
    return url.toString(QUrl::FullyEncoded).toLatin1();
}

// The page's address with the current code as its query, or the bare address while there is no
// code.
QUrl PhoneServer::pairingUrl() const
{
    QUrl url(QString::fromLatin1(origin()) + u'/');
    const QString code = m_codes.current();
    if (!code.isEmpty())
        url.setQuery(QStringLiteral("code=") + code);
    return url;
}

// Stops whatever is running before it tries the new address, so a failed start leaves the server
// stopped rather than on its old port. The members are set only after listening has succeeded. The
// error text is written only when the caller passes a place for it.
bool PhoneServer::start(const QHostAddress &address, quint16 port, QString *error)
{
    stop();
    auto server = std::make_unique<QHttpServer>();
    // The listener gets its refusal as finished JSON bytes, with the same "error" key that
    // refusal() uses, so the page can read both alike.
    auto *listener = new BoundedListener(
        QJsonDocument(QJsonObject{{QStringLiteral("error"), tooLargeMessage()}}).toJson(QJsonDocument::Compact),
        server.get());
    if (!listener->listen(address, port)) {
        if (error)
            *error = listener->serverError() == QAbstractSocket::AddressInUseError
                         ? QStringLiteral("端口 %1 已被别的程序占用，请换一个端口。").arg(port)
                         : QStringLiteral("不能在地址 %1 的端口 %2 上提供服务：%3")
                               .arg(address.toString())
                               .arg(port)
                               .arg(listener->errorString());
        return false;
    }
    using Method = QHttpServerRequest::Method;
    server->route(QStringLiteral("/"), Method::Get, [this](const QHttpServerRequest &request) {
        return page(request, QStringLiteral(":/phone/phone.html"), "text/html; charset=utf-8");
    });
    server->route(QStringLiteral("/phone.js"), Method::Get, [this](const QHttpServerRequest &request) {
        return page(request, QStringLiteral(":/phone/phone.js"), "text/javascript; charset=utf-8");
    });
    server->route(QStringLiteral("/phone.css"), Method::Get, [this](const QHttpServerRequest &request) {
        return page(request, QStringLiteral(":/phone/phone.css"), "text/css; charset=utf-8");
    });
    // The API routes take the responder instead of returning a response. That lets the answer be
    // written after the lambda has returned, which the queue depends on.
    server->route(QStringLiteral("/api/state"), Method::Get,
                  [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                      enqueue(&PhoneServer::state, request, std::move(responder));
                  });
    server->route(QStringLiteral("/api/pair"), Method::Post,
                  [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                      enqueue(&PhoneServer::pair, request, std::move(responder));
                  });
    server->route(QStringLiteral("/api/entry"), Method::Post,
                  [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                      enqueue(&PhoneServer::entry, request, std::move(responder));
                  });
    server->route(QStringLiteral("/api/takeback"), Method::Post,
                  [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                      enqueue(&PhoneServer::takeBack, request, std::move(responder));
                  });
    // This covers the responses that routes return, so the three page files. Answers written
    // through a responder do not pass here, so enqueue() and answerNext() call withHeaders()
    // themselves.
    server->afterRequest([](QHttpServerResponse &&response) { return withHeaders(std::move(response)); });
    server->bind(listener);
    m_server = std::move(server);
    m_listener = listener;
    m_address = address;
    // Asked of the listener, because port 0 lets the system choose one, and origin() needs the
    // real number.
    m_port = listener->serverPort();
    // Each start makes a new secret, and the write tokens are derived from it, so a page loaded
    // before a restart must fetch its state again. The pairing is not affected: phones are found
    // by their cookie.
    m_secret = secretBytes();
    // A code that is still current survives a restart of the server, and a new one is issued only
    // when there is none.
    if (m_codes.current().isEmpty())
        m_codes.issue();
    return true;
}

// May be called when nothing is running, as start() and the destructor do.
void PhoneServer::stop()
{
    // Requests still waiting go unanswered: their connections close with the server.
    m_waiting.clear();
    m_nextAnswer->stop();
    if (!m_server)
        return;
    m_listener->close();
    // Cleared before the server is destroyed: the server owns the listener once it is bound, and
    // isRunning() would otherwise look at a deleted object.
    m_listener = nullptr;
    m_server.reset();
}

// Takes a request in without running it. It is either refused on the spot or copied to the end of
// the queue, with one turn of the timer scheduled.
void PhoneServer::enqueue(Handler handler, const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    // Refused before anything is copied or parsed: no phone sends so much,
    // and a flood is not to grow the queue without end.
    if (request.body().size() > MaxBodyBytes) {
        withHeaders(refusal(tooLargeMessage(), Status::PayloadTooLarge)).write(std::move(responder));
        return;
    }
    // Tested before the request is added, so the queue holds at most MaxWaiting requests.
    // Retry-After asks the phone to wait one second.
    if (m_waiting.size() >= MaxWaiting) {
        QHttpServerResponse busy = refusal(QStringLiteral("电脑正忙，请稍后再试。"), Status::ServiceUnavailable);
        busy.setHeader("Retry-After", "1");
        withHeaders(std::move(busy)).write(std::move(responder));
        return;
    }
    // The original request is valid only during this call, so the parts the handlers need are
    // copied. The members of a braced list are evaluated left to right, so the socket is read
    // before the responder is moved from; swapping the two would ask an emptied responder.
    Waiting waiting{handler, Request{request.headers(), request.body(), request.query(), request.remoteAddress()},
                    responder.socket(), std::make_unique<QHttpServerResponder>(std::move(responder))};
    m_waiting.push_back(std::move(waiting));
    // One pending turn is enough, since answerNext() schedules the next itself while requests
    // remain.
    if (!m_nextAnswer->isActive())
        m_nextAnswer->start();
}

// Answers the oldest request and leaves the others for later turns.
void PhoneServer::answerNext()
{
    if (m_waiting.empty())
        return;
    Waiting next = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Scheduled before the socket test below, so a request that is dropped there does not hold up
    // those behind it.
    if (!m_waiting.empty())
        m_nextAnswer->start();
    // A phone that hung up while waiting has its request dropped, not run: an entry is not written
    // when nobody is left to be told of it.
    if (!next.socket || !next.socket->isOpen())
        return;
    withHeaders((this->*next.handler)(next.request)).write(std::move(*next.responder));
}

// Written at once, not with the delay, so a removed phone is not back in the list if the program
// ends abruptly. An unknown id changes nothing and sends no signal.
void PhoneServer::removePhone(const QString &id)
{
    if (m_phones.remove(id)) {
        save();
        emit phonesChanged();
    }
}

// Writes all phones now. The timer is stopped because this write covers whatever it was waiting to
// save.
void PhoneServer::save()
{
    m_saveTimer->stop();
    if (m_settings)
        m_phones.writeTo(*m_settings());
}

// A running timer is left alone instead of restarted. Otherwise a phone sending a request every
// second would keep putting the write off.
void PhoneServer::saveSoon()
{
    if (!m_saveTimer->isActive())
        m_saveTimer->start();
}

// Finds the phone by its session cookie and notes that it was seen; null when no phone has that
// cookie. The pointer leads into m_phones, so a handler that goes on to change the list copies
// what it needs and looks the phone up again by id.
PairedPhone *PhoneServer::phoneOf(const Request &request)
{
    PairedPhone *phone = m_phones.find(RequestGuard::cookie(request.headers(), CookieName));
    if (phone) {
        // The window shows the minute: a phone saving many entries in a row
        // is not a reason to list the phones anew each time.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The gap is counted from the previous request, not from the last signal. After requests
        // at 0, 20 and 45 seconds the gaps are 20 and 25, so neither of the later two sends the
        // signal.
        const bool shownChanged = phone->lastSeen.secsTo(now) >= 30;
        phone->lastSeen = now;
        saveSoon();
        if (shownChanged)
            emit phonesChanged();
    }
    return phone;
}

// Nothing returned means the request may go on. Cutting seven characters from the origin leaves
// "host:port", the form a Host header has.
std::optional<QHttpServerResponse> PhoneServer::refuseOtherHost(const RequestGuard::Headers &headers) const
{
    if (RequestGuard::rightHost(headers, origin().mid(7)))
        return std::nullopt;
    return refusal(QStringLiteral("请用电脑上显示的地址打开这个页面。"), Status::MisdirectedRequest);
}

// The common gate for calls that change the ledger. It returns null exactly when `refused` is set,
// so callers may move out of `refused` without testing it. The phone is looked up before the write
// check because the expected token depends on its id.
PairedPhone *PhoneServer::writingPhone(const Request &request, std::optional<QHttpServerResponse> &refused)
{
    if ((refused = refuseOtherHost(request.headers())))
        return nullptr;
    PairedPhone *phone = phoneOf(request);
    if (!phone) {
        refused = notPaired();
        return nullptr;
    }
    if ((refused = refuseWrite(request, phone)))
        return nullptr;
    return phone;
}

// The token is worked out again from the secret and the phone's id, so none has to be stored.
// Pairing passes no phone and so an empty token, as a phone cannot have one before it is paired.
std::optional<QHttpServerResponse> PhoneServer::refuseWrite(const Request &request, const PairedPhone *phone)
{
    const QByteArray csrf = phone ? RequestGuard::csrfToken(m_secret, phone->id) : QByteArray();
    switch (RequestGuard::checkWrite(request.headers(), origin(), csrf)) {
    case RequestGuard::Refusal::None: return std::nullopt;
    case RequestGuard::Refusal::CrossSite:
        return refusal(QStringLiteral("这个请求来自别的网站，已拒绝。"), Status::Forbidden);
    case RequestGuard::Refusal::NotJson:
        return refusal(QStringLiteral("请求的格式不对，已拒绝。"), Status::UnsupportedMediaType);
    case RequestGuard::Refusal::MissingCsrf:
        return refusal(QStringLiteral("页面已过期，请刷新页面后再试。"), Status::Forbidden);
    }
    return std::nullopt;
}

// Asks for the right host but not for a pairing: a new phone must be able to load the page in
// order to pair.
QHttpServerResponse PhoneServer::page(const QHttpServerRequest &request, const QString &resource,
                                      const QByteArray &type)
{
    if (auto refused = refuseOtherHost(request.headers()))
        return std::move(*refused);
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QHttpServerResponse(Status::NotFound);
    return QHttpServerResponse(type, file.readAll());
}

// Builds the whole state the page draws itself from. The calls that write an entry or take one
// back answer with it too, so the page needs no second request. Year and month are used as given,
// so callers pass a real month.
QJsonObject PhoneServer::stateOf(const PairedPhone &phone, int year, int month)
{
    QJsonArray entries;
    for (const PhoneLedger::Entry &e : m_ledger->entries(phone.entries, year, month))
        entries.append(
            QJsonObject{{QStringLiteral("kind"),
                         e.kind == PhoneLedger::Kind::Income ? QStringLiteral("income") : QStringLiteral("expense")},
                        {QStringLiteral("amount"), e.amount},
                        {QStringLiteral("date"), e.date},
                        {QStringLiteral("item"), e.item},
                        {QStringLiteral("remark"), e.remark}});
    // Only the phone's last entry counts, whatever its month, because that is the one takeBack()
    // works on. It may have been deleted in the window meanwhile, so the ledger is asked.
    bool canTakeBack = false;
    if (!phone.entries.isEmpty())
        canTakeBack = m_ledger->exists(phone.entries.last());
    // The order matters here. A braced list is evaluated left to right, so items(0) and items(1)
    // refresh m_items before categoriesOf() reads it. With the categories first, the filings would
    // follow an older list, or an empty one on the first request.
    return QJsonObject{
        {QStringLiteral("phone"), phone.name},
        {QStringLiteral("csrf"), QString::fromLatin1(RequestGuard::csrfToken(m_secret, phone.id))},
        {QStringLiteral("today"), QDate::currentDate().toString(Qt::ISODate)},
        {QStringLiteral("year"), year},
        {QStringLiteral("month"), month},
        {QStringLiteral("entries"), entries},
        {QStringLiteral("canTakeBack"), canTakeBack},
        {QStringLiteral("incomeTotal"), m_ledger->monthTotal(PhoneLedger::Kind::Income, year, month)},
        {QStringLiteral("expenseTotal"), m_ledger->monthTotal(PhoneLedger::Kind::Expense, year, month)},
        {QStringLiteral("incomeItems"), items(0)},
        {QStringLiteral("expenseItems"), items(1)},
        {QStringLiteral("categories"), categoriesOf()},
        {QStringLiteral("accounts"), accountsOf(phone)},
    };
}

// For each kind gives "tree", the categories with their paths, and "filed", which maps an item to
// its category id. It relies on items() having filled m_items, with index 0 for income and 1 for
// expense.
QJsonValue PhoneServer::categoriesOf()
{
    // Null when the ledger has no categories: the page hides the field.
    if (!m_ledger->hasCategories())
        return QJsonValue::Null;
    QJsonObject both;
    for (const PhoneLedger::Kind kind : {PhoneLedger::Kind::Income, PhoneLedger::Kind::Expense}) {
        QJsonArray tree;
        for (const PhoneLedger::Choice &c : m_ledger->categories(kind))
            tree.append(QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("path"), c.name}});
        // Only the filings of the items the page completes: what it can show.
        const int k = kind == PhoneLedger::Kind::Income ? 0 : 1;
        const QHash<QString, qint64> all = m_ledger->filings(kind);
        QJsonObject filed;
        // Items without a filing are left out of the object rather than given a null.
        for (const QString &item : std::as_const(m_items[k]))
            if (const auto f = all.constFind(item); f != all.constEnd())
                filed.insert(item, *f);
        const QString key = kind == PhoneLedger::Kind::Income ? QStringLiteral("income") : QStringLiteral("expense");
        both.insert(key, QJsonObject{{QStringLiteral("tree"), tree}, {QStringLiteral("filed"), filed}});
    }
    return both;
}

// Gives the open accounts and the one to preselect, or null when the ledger has no accounts.
QJsonValue PhoneServer::accountsOf(const PairedPhone &phone)
{
    if (!m_ledger->hasAccounts())
        return QJsonValue::Null;
    const QList<PhoneLedger::Choice> open = m_ledger->openAccounts();
    // The phone's last account while it is open, else the default one.
    qint64 chosen = m_ledger->defaultAccount();
    QJsonArray list;
    for (const PhoneLedger::Choice &a : open) {
        list.append(QJsonObject{{QStringLiteral("id"), a.id}, {QStringLiteral("name"), a.name}});
        // Ids mean something only within one ledger: account 3 remembered from another ledger
        // could be a different account here, so the names must match too. As only open accounts
        // are walked, a remembered account that was closed leaves the default in place.
        if (phone.accountLedger == m_ledger->ledgerName() && a.id == phone.account)
            chosen = a.id;
    }
    return QJsonObject{{QStringLiteral("list"), list}, {QStringLiteral("chosen"), chosen}};
}

// Reads the items from the ledger when they were never read or are older than ItemsLifetime, and
// otherwise gives the kept list. The clock starts after the read, so a read that throws is tried
// again at the next call.
QJsonArray PhoneServer::items(int kind)
{
    if (!m_itemsRead[kind].isValid() || m_itemsRead[kind].hasExpired(ItemsLifetime)) {
        m_items[kind] = m_ledger->items(kind == 0 ? PhoneLedger::Kind::Income : PhoneLedger::Kind::Expense);
        m_itemsRead[kind].start();
    }
    return QJsonArray::fromStringList(m_items[kind]);
}

QHttpServerResponse PhoneServer::state(const Request &request)
{
    if (auto refused = refuseOtherHost(request.headers()))
        return std::move(*refused);
    PairedPhone *phone = phoneOf(request);
    if (!phone)
        return notPaired();
    const QDate today = QDate::currentDate();
    int year = request.query().queryItemValue(QStringLiteral("year")).toInt();
    int month = request.query().queryItemValue(QStringLiteral("month")).toInt();
    // A missing or unreadable number becomes 0 and fails this test. Both values are then replaced
    // together: year 2027 with month 13 shows today's month, not some month of 2027.
    if (year < 1 || year > 9999 || month < 1 || month > 12) {
        year = today.year();
        month = today.month();
    }
    try {
        return QHttpServerResponse(stateOf(*phone, year, month));
    } catch (const LedgerError &e) {
        return refusal(QStringLiteral("读取账本时出错：") + e.message(), Status::ServiceUnavailable);
    }
}

// Trades a pairing code for a session cookie. The code is tried only once the request itself is in
// order, so a malformed one never gets as far as redeem().
QHttpServerResponse PhoneServer::pair(const Request &request)
{
    if (auto refused = refuseOtherHost(request.headers()))
        return std::move(*refused);
    if (auto refused = refuseWrite(request, nullptr))
        return std::move(*refused);
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body)
        return refusal(QStringLiteral("请求的格式不对，已拒绝。"), Status::BadRequest);
    const QString client = clientOf(request);
    switch (m_codes.redeem(body->value(QStringLiteral("code")).toString(), client)) {
    case PairingCodes::Outcome::RateLimited:
        return refusal(QStringLiteral("配对码试错的次数太多，请 %1 秒后再试。").arg(m_codes.secondsBlocked(client)),
                       Status::TooManyRequests, false);
    case PairingCodes::Outcome::Wrong:
        return refusal(QStringLiteral("配对码不对。请核对电脑上“手机记账”窗口中的配对码，或重新扫描二维码。"),
                       Status::Forbidden, false);
    case PairingCodes::Outcome::Expired:
        return refusal(QStringLiteral("配对码已过期。请在电脑上的“手机记账”窗口中点“换一个配对码”，再扫描二维码。"),
                       Status::Forbidden, false);
    case PairingCodes::Outcome::Accepted: break;
    }
    const QByteArray token =
        m_phones.add(body->value(QStringLiteral("name")).toString(), QDateTime::currentDateTimeUtc());
    // Saved at once: the phone is about to receive its cookie, which would be worth nothing after
    // a restart if the pairing had not been written.
    save();
    // The code just used is replaced, so the next phone pairs with another one.
    m_codes.issue();
    emit codeChanged();
    emit phonesChanged();
    // The name is read back from the list, so the page shows what was kept rather than what was
    // sent. The token is not put in the body; it travels only in the cookie header.
    QHttpServerResponse response(
        QJsonObject{{QStringLiteral("paired"), true}, {QStringLiteral("phone"), m_phones.phones().last().name}});
    response.setHeader("Set-Cookie", RequestGuard::sessionCookie(CookieName, token));
    return response;
}

// Checks the form of what was sent, lets the ledger judge the values, and then records the entry
// under the phone, so that it can be listed and taken back.
QHttpServerResponse PhoneServer::entry(const Request &request)
{
    std::optional<QHttpServerResponse> refused;
    PairedPhone *phone = writingPhone(request, refused);
    if (!phone)
        return std::move(*refused);
    const std::optional<QJsonObject> body = jsonBody(request);
    if (!body)
        return refusal(QStringLiteral("请求的格式不对，已拒绝。"), Status::BadRequest);
    const QString kindText = body->value(QStringLiteral("kind")).toString();
    if (kindText != QLatin1String("income") && kindText != QLatin1String("expense"))
        return refusal(QStringLiteral("请选择收入或支出。"), Status::BadRequest);
    const auto kind = kindText == QLatin1String("income") ? PhoneLedger::Kind::Income : PhoneLedger::Kind::Expense;
    // A category or an account is an id the ledger is asked about, never
    // more: a whole number, or nothing (absent, null, "").
    std::optional<qint64> chosen[2];
    const QString choiceKeys[2] = {QStringLiteral("category"), QStringLiteral("account")};
    for (int i = 0; i < 2; ++i) {
        const QJsonValue v = body->value(choiceKeys[i]);
        if (v.isUndefined() || v.isNull() || v == QJsonValue(QString()))
            continue;
        const double number = v.toDouble(-1);
        // 9.0e15 lies below 2 to the power of 53, so every whole number in the range is exact as a
        // double and converts without loss. 2.5, 0 and the text "3" are all refused.
        if (!v.isDouble() || number < 1 || number > 9.0e15 || number != std::floor(number))
            return refusal(QStringLiteral("请求的格式不对，已拒绝。"), Status::BadRequest);
        chosen[i] = qint64(number);
    }
    // Copied because `phone` points into the list, which may change before the entry is saved.
    // After that the phone is looked up again by id.
    const QString id = phone->id, name = phone->name;
    try {
        // Fields that are missing or not text arrive as empty strings, and the ledger decides
        // whether that will do. If it throws, the lines below are skipped and nothing is noted for
        // the phone.
        const PhoneEntryRef saved = m_ledger->add(
            kind, name, body->value(QStringLiteral("amount")).toString(),
            body->value(QStringLiteral("date")).toString(), body->value(QStringLiteral("item")).toString(),
            body->value(QStringLiteral("remark")).toString(), chosen[0], chosen[1]);
        m_phones.addEntry(id, saved);
        // Remembered only after the ledger has accepted the account, and together with the
        // ledger's name, which accountsOf() compares.
        if (chosen[1]) {
            PairedPhone *p = m_phones.byId(id);
            p->accountLedger = m_ledger->ledgerName();
            p->account = *chosen[1];
        }
        // A new item is offered at once, without reading every item again.
        const QString item = body->value(QStringLiteral("item")).toString();
        QStringList &known = m_items[kind == PhoneLedger::Kind::Income ? 0 : 1];
        if (!item.isEmpty() && !known.contains(item))
            known << item;
        saveSoon();
        emit entrySaved(name);
        // The answer shows the month of the entry, so one dated last month is seen at once. The
        // first ten characters take "2027-01-04" out of "2027-01-04 12:30". If they are no ISO
        // date, today's month is shown, which does not alter the saved entry.
        const QDate date =
            QDate::fromString(body->value(QStringLiteral("date")).toString().trimmed().left(10), Qt::ISODate);
        const QDate shown = date.isValid() ? date : QDate::currentDate();
        return QHttpServerResponse(stateOf(*m_phones.byId(id), shown.year(), shown.month()));
    } catch (const LedgerError &e) {
        // What the user can correct is answered with 422 and the ledger's message alone. Other
        // failures get 503 and a prefix saying that nothing was saved.
        const bool typed = e.kind() == LedgerError::Kind::BadValue;
        return refusal((typed ? QString() : QStringLiteral("没有保存：")) + e.message(),
                       typed ? Status::UnprocessableEntity : Status::ServiceUnavailable);
    }
}

// Takes back the phone's latest entry. As each success drops it from the phone's list, repeated
// calls work backwards through the earlier ones.
QHttpServerResponse PhoneServer::takeBack(const Request &request)
{
    std::optional<QHttpServerResponse> refused;
    PairedPhone *phone = writingPhone(request, refused);
    if (!phone)
        return std::move(*refused);
    if (phone->entries.isEmpty())
        return refusal(QStringLiteral("这部手机还没有可以撤回的记录。"), Status::Conflict);
    const QString id = phone->id, name = phone->name;
    // A copy, since dropEntry() removes the element it was read from.
    const PhoneEntryRef last = phone->entries.last();
    try {
        m_ledger->takeBack(last, name);
    } catch (const LedgerError &e) {
        // A conflict means the entry was changed or deleted since, so trying again cannot help.
        // Dropping it lets the next call reach the entry before it: of A, B and C with C edited in
        // the window, the next one is B. After another error the entry stays, to be tried again.
        if (e.kind() == LedgerError::Kind::Conflict)
            m_phones.dropEntry(id, last);
        return refusal(QStringLiteral("没有撤回：") + e.message(), Status::Conflict);
    }
    m_phones.dropEntry(id, last);
    saveSoon();
    emit entrySaved(name);
    const QDate today = QDate::currentDate();
    // Shows today's month, even when the entry taken back was dated in another.
    return QHttpServerResponse(stateOf(*m_phones.byId(id), today.year(), today.month()));
}
