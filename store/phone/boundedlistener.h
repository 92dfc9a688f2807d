#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The phone page's listening socket, which keeps what a client can make the
// program hold within bounds before Qt HTTP Server has parsed anything:
// - a request (request line, headers and body together) of more than
//   MaxRequestBytes is answered with `tooLarge` (413) and its connection
//   closed, whatever Content-Length says and however slowly it comes; what
//   it still sends is read and thrown away;
// - at most MaxConnections connections are open at once, at most
//   MaxConnectionsPerClient from one address (so that one device cannot
//   take them all); one more is closed at once;
// - a connection with nothing sent or received for IdleTimeout is closed,
//   so that connections left open do not keep their places.
// Qt HTTP Server reads each connection's data in a transaction it keeps
// open until the request is complete: every byte of a request counts from
// its first read to the read that completes it.
class BoundedListener : public QTcpServer {
    Q_OBJECT
public:
    static constexpr qint64 MaxRequestBytes = 32 * 1024; // a phone's request is about 1 KiB
    static constexpr int MaxConnections = 64;            // a household has a few phones
    static constexpr int MaxConnectionsPerClient = 16;   // a browser opens about six
    static constexpr int IdleTimeout = 60000;            // ms

    // `tooLarge` is the JSON body of the 413 answer.
    explicit BoundedListener(QByteArray tooLarge, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void watch(QTcpSocket *socket);
    void refuse(QTcpSocket *socket);

    QByteArray m_tooLarge;
    int m_open = 0;
    QHash<QString, int> m_openFrom; // by the client's address
};
