#include "boundedlistener.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// How long a refused client has to read the answer before it is cut off.
constexpr int LingerAfterRefusal = 5000; // ms

} // namespace

BoundedListener::BoundedListener(QByteArray tooLarge, QObject *parent)
    : QTcpServer(parent), m_tooLarge(std::move(tooLarge))
{
}

void BoundedListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString client = socket->peerAddress().toString();
    if (m_open >= MaxConnections || m_openFrom.value(client) >= MaxConnectionsPerClient) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    ++m_openFrom[client];
    connect(socket, &QObject::destroyed, this, [this, client] {
        --m_open;
        if (--m_openFrom[client] <= 0)
            m_openFrom.remove(client);
    });
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(IdleTimeout);
    connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QIODevice::readyRead, idle, qOverload<>(&QTimer::start));
    connect(socket, &QIODevice::bytesWritten, idle, qOverload<>(&QTimer::start));
    idle->start();
    watch(socket);
    addPendingConnection(socket);
}

void BoundedListener::watch(QTcpSocket *socket)
{
    // Connected before Qt HTTP Server's own slot, so it runs first and sees
    // what came since the last read.
    auto received = std::make_shared<qint64>(0);
    connect(socket, &QIODevice::readyRead, this, [this, socket, received] {
        // No transaction open: the last request is complete, a new one starts.
        if (!socket->isTransactionStarted())
            *received = 0;
        *received += socket->bytesAvailable();
        if (*received > MaxRequestBytes)
            refuse(socket);
    });
}

void BoundedListener::refuse(QTcpSocket *socket)
{
    // Qt HTTP Server reads no more of it: the request is dropped unparsed,
    // what is buffered is freed, and what still comes is thrown away.
    disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    socket->readAll();
    connect(socket, &QIODevice::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
    const QByteArray answer = "HTTP/1.1 413 Payload Too Large\r\n"
                              "Content-Type: application/json\r\n"
                              "Cache-Control: no-store\r\n"
                              "X-Content-Type-Options: nosniff\r\n"
                              "Connection: close\r\n"
                              "Content-Length: "
                              + QByteArray::number(m_tooLarge.size()) + "\r\n\r\n" + m_tooLarge;
    socket->write(answer);
    // The client closes once it has the answer; one that keeps sending is
    // cut off.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(LingerAfterRefusal, socket, [socket] { socket->abort(); });
}
