#include "app/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {
const QByteArray activateMessage = QByteArrayLiteral("activate\n");
constexpr int handOverTimeoutMs = 2000;
} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{}

QString SingleInstance::socketName()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/velmorra-") + QString::number(::getuid()) +
           QStringLiteral(".socket");
}

bool SingleInstance::handOverToRunning()
{
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    socket.write(activateMessage);
    return socket.waitForBytesWritten(handOverTimeoutMs);
}

bool SingleInstance::isRunning() const
{
    QLocalSocket socket;
    socket.connectToServer(socketName());
    return socket.waitForConnected(handOverTimeoutMs);
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains('\n'))
                    emit activationRequested();
            });
        }
    });
    if (m_server->listen(socketName()))
        return true;
    // A socket left behind by a crashed instance: nobody answered on it above.
    QLocalServer::removeServer(socketName());
    return m_server->listen(socketName());
}
