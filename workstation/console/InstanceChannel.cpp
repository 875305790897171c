/*
 * Carries a one-line exchange between two starts of the agent over a local socket. The running
 * agent listens, and serve answers each connection. A second start calls askToShow, which writes
 * the show request and waits for the shown reply. After its first full line, whatever it says, the
 * server disconnects the client, and only the exact request emits showRequested.
 */
#include "InstanceChannel.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace Vorlen::Console {

namespace {
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownReply = QByteArrayLiteral("shown\n");
constexpr int kRequestTimeoutMs = 2000;
} // namespace

InstanceChannel::InstanceChannel(QObject *parent)
    : QObject(parent), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::serve);
}

QString InstanceChannel::socketPath(const QString &lockPath)
{
    QString path = lockPath;
    if (path.endsWith(QStringLiteral(".lock")))
        path.chop(5);
    return path + QStringLiteral(".socket");
}

bool InstanceChannel::listen(const QString &path)
{
    // Removing any old socket first lets listen succeed when a file from an ended agent still lies
    // at path.
    QLocalServer::removeServer(path);
    if (server_->listen(path))
        return true;
    qWarning().noquote() << "InstanceChannel: listen on" << path << "failed:" << server_->errorString();
    return false;
}

void InstanceChannel::serve()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        // Each accepted socket is owned by the channel and freed with deleteLater once it
        // disconnects or is aborted by the timer below.
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine(64) == kShowRequest) {
                emit showRequested();
                socket->write(kShownReply);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
        // A client that never sends its request is dropped.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

bool InstanceChannel::askToShow(const QString &path, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The reply can arrive in pieces, so the loop waits until a full line is buffered. Each wait
    // is given the whole timeoutMs again.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine(64) == kShownReply;
}

} // namespace Vorlen::Console
