// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/singleinstance.h"

#include "base/privatepath.h"
#include "base/runtimefolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray activateRequest = QByteArrayLiteral("activate");
const QByteArray generateRequest = QByteArrayLiteral("generate");
const QByteArray quitRequest = QByteArrayLiteral("quit");
const QByteArray okAnswer = QByteArrayLiteral("ok\n");
constexpr std::chrono::milliseconds attemptTimeout(500);
constexpr int retryPauseMs = 50;
// The longest request line: "activate " and the longest token passed on.
constexpr qsizetype maxRequestLength = 512;
constexpr qsizetype maxTokenLength = 255;
// A launch says what it wants at once; a connection that says nothing is not kept.
constexpr int requestTimeoutMs = 5000;

// The other end closed: a launch that stopped waiting for the answer.
bool peerHungUp(const QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return true;
    pollfd fd = {int(socket->socketDescriptor()), POLLRDHUP, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

QString runtimeFolder()
{
    return RuntimeFolder::path();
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
        // Never followed through a link, only a file of the user's, and never open to others.
        m_lockFile = ::open(QFile::encodeName(lockName()).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, PrivatePath::ownerFile);
        struct stat st = {};
        if (m_lockFile >= 0 &&
            (::fstat(m_lockFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
             ((st.st_mode & 07777 & ~PrivatePath::ownerFile) &&
              ::fchmod(m_lockFile, st.st_mode & PrivatePath::ownerFile) != 0))) {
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

void SingleInstance::releaseLock()
{
    if (m_lockFile >= 0)
        ::close(m_lockFile);
    m_lockFile = -1;
    m_lock = -1;
}

bool SingleInstance::waitForEnd(std::chrono::milliseconds patience)
{
    const QDeadlineTimer deadline(patience);
    do {
        if (tryLock()) {
            releaseLock();
            return true;
        }
        QThread::msleep(retryPauseMs);
    } while (!deadline.hasExpired());
    return false;
}

SingleInstance::Claim SingleInstance::claim(Request request, std::chrono::milliseconds patience)
{
    if (const QString reason = RuntimeFolder::fallbackReason(); !reason.isEmpty())
        qWarning("Velmorra: %s", qPrintable(reason));
    if (tryLock()) {
        // Nothing runs: nothing is taken or made.
        if (request == Request::Quit) {
            releaseLock();
            return Claim::NoneRuns;
        }
        // Whatever socket is there was left by an instance that no longer holds the lock.
        QLocalServer::removeServer(socketName());
        listen();
        return Claim::First;
    }
    if (request == Request::None) {
        if (m_lockFile >= 0 || answers(int(attemptTimeout.count())))
            return Claim::HandedOver;
        listen();
        return Claim::First;
    }
    const QDeadlineTimer deadline(patience);
    // A generate request that went out is never sent again: a second copy could start a second
    // run. It waits for its answer as long as the patience lasts; so does a quit.
    const auto answerWait = [&] {
        return request == Request::Generate || request == Request::Quit
                   ? std::max(attemptTimeout, std::chrono::milliseconds(deadline.remainingTime()))
                   : attemptTimeout;
    };
    if (m_lockFile < 0) {
        // No lock to be had: knock once, and otherwise run without touching the socket.
        switch (knock(request, answerWait())) {
        case Knock::Answered:
            return Claim::HandedOver;
        case Knock::Unanswered:
            return Claim::NoAnswer;
        case Knock::Closed:
            break;
        }
        if (request == Request::Quit)
            return Claim::NoneRuns;
        listen();
        return Claim::First;
    }
    // The holder may still be starting: knock until it answers, or until it is gone and the
    // lock is free.
    do {
        switch (knock(request, answerWait())) {
        case Knock::Answered:
            return Claim::HandedOver;
        case Knock::Unanswered:
            return Claim::NoAnswer;
        case Knock::Closed:
            break;
        }
        if (tryLock()) {
            if (request == Request::Quit) {
                releaseLock();
                return Claim::NoneRuns;
            }
            QLocalServer::removeServer(socketName());
            listen();
            return Claim::First;
        }
        QThread::msleep(retryPauseMs);
    } while (!deadline.hasExpired());
    return Claim::NoAnswer;
}

void SingleInstance::setActivationToken(const QString &token)
{
    m_activationToken = isPlainToken(token) ? token : QString();
}

bool SingleInstance::isPlainToken(const QString &token)
{
    return !token.isEmpty() && token.size() <= maxTokenLength &&
           std::all_of(token.begin(), token.end(),
                       [](QChar c) { return c.unicode() > u' ' && c.unicode() <= u'~'; });
}

bool SingleInstance::answers(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketName());
    return socket.waitForConnected(timeoutMs);
}

SingleInstance::Knock SingleInstance::knock(Request request,
                                            std::chrono::milliseconds answerWait) const
{
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(int(attemptTimeout.count())))
        return Knock::Closed;
    socket.write(requestLine(request));
    if (!socket.waitForBytesWritten(int(attemptTimeout.count())))
        return Knock::Closed;
    QByteArray answer;
    const QDeadlineTimer until(answerWait);
    while (!answer.contains('\n') && answer.size() <= okAnswer.size() &&
           socket.waitForReadyRead(int(until.remainingTime())))
        answer += socket.readAll();
    if (answer == okAnswer)
        return Knock::Answered;
    // Showing the window is asked again at the next launch; a running instance of an earlier
    // release takes it without answering.
    return request == Request::Activate ? Knock::Answered : Knock::Unanswered;
}

QByteArray SingleInstance::requestLine(Request request) const
{
    if (request == Request::Generate)
        return generateRequest + '\n';
    if (request == Request::Quit)
        return quitRequest + '\n';
    if (m_activationToken.isEmpty())
        return activateRequest + '\n';
    return activateRequest + ' ' + m_activationToken.toLatin1() + '\n';
}

std::optional<SingleInstance::Incoming> SingleInstance::parse(const QByteArray &line)
{
    if (!line.endsWith('\n'))
        return std::nullopt;
    const QByteArray request = line.chopped(1);
    if (request == generateRequest)
        return Incoming{Request::Generate, {}};
    if (request == quitRequest)
        return Incoming{Request::Quit, {}};
    if (request == activateRequest)
        return Incoming{Request::Activate, {}};
    if (request.startsWith(activateRequest + ' ')) {
        const QString token = QString::fromLatin1(request.mid(activateRequest.size() + 1));
        if (isPlainToken(token))
            return Incoming{Request::Activate, token};
    }
    return std::nullopt;
}

void SingleInstance::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(requestTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxRequestLength) {
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        // One request per connection; whatever follows it is not read.
        socket->disconnect(this);
        const std::optional<Incoming> incoming = parse(socket->readLine(maxRequestLength + 1));
        // A launch that gave up waiting has told its caller the request failed: it stays undone.
        const bool waits = incoming && (incoming->request == Request::Generate ||
                                        incoming->request == Request::Quit);
        if (!incoming || (waits && peerHungUp(socket))) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (incoming->request == Request::Quit) {
            // Answered first: once the app ends, nothing more goes out.
            socket->write(okAnswer);
            socket->flush();
            socket->disconnectFromServer();
            QMetaObject::invokeMethod(this, &SingleInstance::quitRequested, Qt::QueuedConnection);
            return;
        }
        if (incoming->request == Request::Generate)
            emit generationRequested();
        else
            emit activationRequested(incoming->activationToken);
        socket->write(okAnswer);
        socket->disconnectFromServer();
    });
}

void SingleInstance::setBeforeListening(std::function<void()> beforeListening)
{
    m_beforeListening = std::move(beforeListening);
}

bool SingleInstance::listen()
{
    if (m_beforeListening)
        m_beforeListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return m_server->listen(socketName());
}
