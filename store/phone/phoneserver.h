#pragma once

#include "pairedphones.h"
#include "pairingcodes.h"
#include "requestguard.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QtHttpServer/QHttpServerResponse>

#include <cstddef>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class PhoneLedger;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QSettings;
class QTcpServer;
class QTcpSocket;
class QTimer;

// The page that paired phones add entries with, served over plain HTTP on
// one address of this computer (see docs/phone.md for why not HTTPS), in
// the thread the server is made in: every request is answered in that
// thread's event loop, where the ledger lives.
//
// What it answers:
//   GET  /, /phone.js, /phone.css  the page (static, from the resources)
//   GET  /api/state                the phone, its session token, today, the
//                                  items, its entries of a month, the totals
//   POST /api/pair                 {code, name}: pairs the phone (its cookie)
//   POST /api/entry                {kind, amount, date, item, remark}
//   POST /api/takeback             takes back the phone's last entry
// Every request must name the server itself in Host; /api/state and the
// writes need a paired phone's cookie (401 otherwise); every POST must come
// from the page itself (RequestGuard::checkWrite: Origin, Sec-Fetch-Site,
// JSON, and after pairing the session token). Answers are JSON, with
// {"error": "…"} in Chinese when refused.
//
// The requests of the API wait in a queue and are answered one in each pass
// of the event loop, so that however many phones save at once the window
// draws between two of them. What a client can make it hold is bounded: a
// request of more than BoundedListener::MaxRequestBytes in all, or with a
// body of more than MaxBodyBytes, is refused with 413 before it is parsed
// further or queued; at most MaxWaiting requests wait (503 beyond), on at
// most BoundedListener::MaxConnections connections.
class PhoneServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 8765;
    static constexpr const char *CookieName = "ledgora_phone";
    static constexpr qsizetype MaxBodyBytes = 16 * 1024; // an entry is a few hundred bytes
    static constexpr std::size_t MaxWaiting = 64;

    // The settings the phones are kept in (PairedPhones), opened for each
    // write; the program's own in the window, a file of their own in tests.
    using SettingsFactory = std::function<std::unique_ptr<QSettings>()>;
    PhoneServer(PhoneLedger *ledger, SettingsFactory settings, PairingCodes::Clock clock = {},
                QObject *parent = nullptr);
    ~PhoneServer() override;

    // Starts serving on that address and port, stopping what ran before.
    // Returns false with the reason in Chinese in `error` when it cannot
    // (the port is taken, the address is not this computer's).
    bool start(const QHostAddress &address, quint16 port, QString *error);
    // Stops serving: open connections are closed. Keeps what is pending.
    void stop();
    bool isRunning() const;
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    // "http://192.168.1.5:8765"
    QByteArray origin() const;

    // The one-time codes; a new one is issued when one is used.
    PairingCodes &codes() { return m_codes; }
    // The address a phone opens to pair: the page with the code in force.
    QUrl pairingUrl() const;

    const PairedPhones &phones() const { return m_phones; }
    // Removes the phone at once: its next request is refused.
    void removePhone(const QString &id);

signals:
    // A phone was paired, removed or made a request (its last seen).
    void phonesChanged();
    // The code in force was used up or replaced.
    void codeChanged();
    // A phone's entry was saved or taken back.
    void entrySaved(const QString &phoneName);

private:
    // What a handler reads of a request: copied, since a request waiting in
    // the queue outlives Qt's own object.
    struct Request {
        QList<QPair<QByteArray, QByteArray>> headerList;
        QByteArray content;
        QUrlQuery urlQuery;
        QHostAddress client;
        const QList<QPair<QByteArray, QByteArray>> &headers() const { return headerList; }
        const QByteArray &body() const { return content; }
        const QUrlQuery &query() const { return urlQuery; }
    };
    using Handler = QHttpServerResponse (PhoneServer::*)(const Request &);
    struct Waiting {
        Handler handler;
        Request request;
        QPointer<QTcpSocket> socket; // gone when the phone gave up
        std::unique_ptr<QHttpServerResponder> responder;
    };
    void enqueue(Handler handler, const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void answerNext();

    QHttpServerResponse page(const QHttpServerRequest &request, const QString &resource, const QByteArray &type);
    QHttpServerResponse state(const Request &request);
    QHttpServerResponse pair(const Request &request);
    QHttpServerResponse entry(const Request &request);
    QHttpServerResponse takeBack(const Request &request);
    // The phone whose cookie the request carries, its last seen noted; or nullptr.
    PairedPhone *phoneOf(const Request &request);
    // The refusal of a request that names another host than this server's
    // address (DNS rebinding), or nothing.
    std::optional<QHttpServerResponse> refuseOtherHost(const RequestGuard::Headers &headers) const;
    // The refusal of a write that is not the page's own, or nothing.
    std::optional<QHttpServerResponse> refuseWrite(const Request &request, const PairedPhone *phone);
    // The paired phone of a write that passes every check (the host, the
    // phone's cookie, the page's own origin and token); else nullptr, with
    // the refusal of the first check that failed in `refused`.
    PairedPhone *writingPhone(const Request &request, std::optional<QHttpServerResponse> &refused);
    QJsonObject stateOf(const PairedPhone &phone, int year, int month);
    void save();
    void saveSoon();
    // The items for the page's completion, read again at most every ItemsLifetime.
    QJsonArray items(int kind);
    // The category trees with the completed items' filings, and the open
    // accounts with the one to preselect; null when the ledger has none.
    QJsonValue categoriesOf();
    QJsonValue accountsOf(const PairedPhone &phone);

    static constexpr int ItemsLifetime = 30000; // ms: completion need not be fresh to the second

    PhoneLedger *m_ledger;
    SettingsFactory m_settings;
    PairingCodes m_codes;
    PairedPhones m_phones;
    QByteArray m_secret; // of the sessions' tokens, drawn at each start
    std::unique_ptr<QHttpServer> m_server;
    QTcpServer *m_listener = nullptr; // owned by m_server
    QHostAddress m_address;
    quint16 m_port = 0;
    QTimer *m_saveTimer;
    std::deque<Waiting> m_waiting;
    QTimer *m_nextAnswer;
    QStringList m_items[2]; // income, expense
    QElapsedTimer m_itemsRead[2];
};
