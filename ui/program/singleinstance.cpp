#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int WaitMs = 3000;
const QByteArray Request = "activate\n";
const QByteArray Reply = "ok\n";

// The same file reached by any path (a link, "..", a relative name) gives
// the same text; a file not yet there is named through its folder.
QString canonicalLedgerPath(const QString &path)
{
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (!file.isEmpty())
        return file;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return QDir(folder).filePath(info.fileName());
    return info.absoluteFilePath();
}

} // namespace

SingleInstance::SingleInstance(const QString &ledgerPath, QObject *parent)
    : QObject(parent), m_name(serverName(ledgerPath))
{
    setObjectName(QStringLiteral("SingleInstance"));
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverName(const QString &ledgerPath)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(qulonglong(::getuid())) + '\0');
    hash.addData(canonicalLedgerPath(ledgerPath).toUtf8());
    const QString name = QStringLiteral("ledgora-") + QString::fromLatin1(hash.result().toHex().left(32));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

bool SingleInstance::claim()
{
    if (askRunningProgram())
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (m_server->listen(m_name))
        return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Either a program that started at the same moment, or a socket left
        // behind by one that crashed.
        if (askRunningProgram())
            return false;
        QLocalServer::removeServer(m_name);
        if (m_server->listen(m_name))
            return true;
    }
    delete m_server;
    m_server = nullptr;
    return true;
}

bool SingleInstance::askRunningProgram()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(WaitMs))
        return false;
    socket.write(Request);
    if (!socket.waitForBytesWritten(WaitMs))
        return false;
    // The answer tells that a living program took the request; a program
    // hung so badly that it cannot answer counts as none.
    while (socket.bytesAvailable() < Reply.size())
        if (!socket.waitForReadyRead(WaitMs))
            return false;
    return socket.readAll().startsWith(Reply);
}

void SingleInstance::answer()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line != Request) {
                socket->abort();
                return;
            }
            socket->write(Reply);
            socket->flush();
            socket->disconnectFromServer();
            emit activationRequested();
        });
    }
}
