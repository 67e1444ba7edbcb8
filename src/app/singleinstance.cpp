#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray activateMessage = QByteArrayLiteral("activate\n");
constexpr int attemptTimeoutMs = 500;
constexpr int retryPauseMs = 50;

QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}
} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{}

SingleInstance::~SingleInstance()
{
    delete m_server;
    if (m_lockFile >= 0)
        ::close(m_lockFile);
}

QString SingleInstance::socketName()
{
    return runtimeFolder() + QStringLiteral("/velmorra-") + QString::number(::getuid()) +
           QStringLiteral(".socket");
}

QString SingleInstance::lockName()
{
    return runtimeFolder() + QStringLiteral("/velmorra-") + QString::number(::getuid()) +
           QStringLiteral(".lock");
}

bool SingleInstance::tryLock()
{
    if (m_lockFile < 0) {
        // Never followed through a link, and only a file of the user's: the folder may be a
        // shared one (no XDG_RUNTIME_DIR).
        m_lockFile = ::open(QFile::encodeName(lockName()).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st = {};
        if (m_lockFile >= 0 &&
            (::fstat(m_lockFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())) {
            ::close(m_lockFile);
            m_lockFile = -1;
        }
        if (m_lockFile < 0)
            return false;
    }
    int result;
    do {
        result = ::flock(m_lockFile, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return false;
    m_lock = m_lockFile;
    return true;
}

SingleInstance::Claim SingleInstance::claim(Request request, std::chrono::milliseconds patience)
{
    if (tryLock()) {
        // Whatever socket is there was left by an instance that no longer holds the lock.
        QLocalServer::removeServer(socketName());
        listen();
        return Claim::First;
    }
    if (request == Request::None) {
        if (m_lockFile >= 0 || answers(attemptTimeoutMs))
            return Claim::HandedOver;
        listen();
        return Claim::First;
    }
    if (m_lockFile < 0) {
        // No lock to be had: knock once, and otherwise run without touching the socket.
        if (handOverToRunning(attemptTimeoutMs))
            return Claim::HandedOver;
        listen();
        return Claim::First;
    }
    // The holder may still be starting: knock until it answers, or until it is gone and the
    // lock is free.
    const QDeadlineTimer deadline(patience);
    do {
        if (handOverToRunning(attemptTimeoutMs))
            return Claim::HandedOver;
        if (tryLock()) {
            QLocalServer::removeServer(socketName());
            listen();
            return Claim::First;
        }
        QThread::msleep(retryPauseMs);
    } while (!deadline.hasExpired());
    return Claim::NoAnswer;
}

bool SingleInstance::answers(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName());
    return socket.waitForConnected(timeoutMs);
}

bool SingleInstance::handOverToRunning(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(activateMessage);
    return socket.waitForBytesWritten(timeoutMs);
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
    return m_server->listen(socketName());
}
