// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/loopbackserver.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
} // namespace

QByteArray LoopbackServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool LoopbackServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

LoopbackServer::Response LoopbackServer::Response::json(int status, const QByteArray &body)
{
    return withBody(status, "application/json", body);
}

LoopbackServer::Response LoopbackServer::Response::withBody(int status,
                                                            const QByteArray &contentType,
                                                            const QByteArray &body)
{
    Response response;
    response.status = status;
    response.headers = {{"Content-Type", contentType}};
    response.body = body;
    return response;
}

LoopbackServer::Response LoopbackServer::Response::neverAnswer()
{
    Response response;
    response.kind = Kind::NeverAnswer;
    return response;
}

LoopbackServer::Response LoopbackServer::Response::dropAfter(const QByteArray &body,
                                                             qsizetype bytesSent)
{
    Response response = json(200, body);
    response.kind = Kind::DropAfter;
    response.bytesBeforeDrop = bytesSent;
    return response;
}

LoopbackServer::Response LoopbackServer::Response::trickle(const QByteArray &body, int intervalMs)
{
    Response response = json(200, body);
    response.kind = Kind::Trickle;
    response.trickleIntervalMs = intervalMs;
    return response;
}

LoopbackServer::LoopbackServer(QObject *parent, quint16 port, const QHostAddress &address)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_address(address)
{
    // Tests send nothing beyond this machine.
    Q_ASSERT(address.isLoopback());
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackServer::onNewConnection);
    if (m_server->listen(address, port))
        m_port = m_server->serverPort();
}

LoopbackServer::~LoopbackServer()
{
    close();
}

bool LoopbackServer::isListening() const
{
    return m_server->isListening();
}

QString LoopbackServer::errorString() const
{
    return m_server->errorString();
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_port);
}

void LoopbackServer::enqueue(const Response &response)
{
    m_queue.append(response);
}

void LoopbackServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool LoopbackServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requestCount < count && !deadline.hasExpired())
        QTest::qWait(10);
    return m_requestCount >= count;
}

void LoopbackServer::close()
{
    m_server->close();
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        // Closed by the server: not counted as closed by the client.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void LoopbackServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
            ++m_closedByClient;
            emit connectionClosed();
        });
    }
}

bool LoopbackServer::parseHead(Connection &connection)
{
    const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
    connection.buffer.remove(0, end + 4);

    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    connection.bodyLength = request.header("content-length").toLongLong();
    connection.current = std::move(request);
    connection.haveHead = true;
    return true;
}

void LoopbackServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = it.value();
    connection.buffer.append(socket->readAll());

    while (!connection.stalled) {
        if (!connection.haveHead) {
            if (!parseHead(connection))
                return;
            // curl asks before sending larger bodies.
            if (connection.current.header("expect").compare("100-continue", Qt::CaseInsensitive) ==
                0)
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (connection.buffer.size() < connection.bodyLength)
            return;

        Request request = std::move(connection.current);
        request.body = connection.buffer.left(connection.bodyLength);
        connection.buffer.remove(0, connection.bodyLength);
        connection.haveHead = false;
        connection.current = Request();

        Response response;
        if (!m_queue.isEmpty())
            response = m_queue.takeFirst();
        else if (m_handler)
            response = m_handler(request);
        else
            response = Response::json(404, R"({"error":{"message":"no response queued"}})");

        ++m_requestCount;
        if (m_recording)
            m_requests.append(std::move(request));
        if (response.kind == Response::Kind::NeverAnswer ||
            response.kind == Response::Kind::Trickle)
            connection.stalled = true;
        if (response.kind != Response::Kind::NeverAnswer)
            answer(socket, response);
        emit requestReceived();
        if (response.kind == Response::Kind::DropAfter)
            return;
    }
}

void LoopbackServer::answer(QTcpSocket *socket, const Response &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    bool haveLength = false;
    for (const auto &[key, value] : response.headers) {
        head += key + ": " + value + "\r\n";
        // A chunked body (written out by the caller) has no length.
        haveLength |= key.compare("content-length", Qt::CaseInsensitive) == 0 ||
                      key.compare("transfer-encoding", Qt::CaseInsensitive) == 0;
    }
    if (!haveLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "\r\n";
    socket->write(head);

    if (response.kind == Response::Kind::DropAfter) {
        socket->write(response.body.left(response.bytesBeforeDrop));
        m_connections.remove(socket);
        // disconnectFromHost sends what is buffered first, then closes.
        socket->disconnectFromHost();
        return;
    }
    if (response.kind == Response::Kind::Trickle) {
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body] {
            if (*sent >= body.size()) {
                timer->stop();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(response.trickleIntervalMs);
        return;
    }
    socket->write(response.body);
}
