// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 for tests. It records every request and answers each one with
// the next queued response, or from a handler, or with 404 when it has neither. Runs on the
// event loop of the thread that creates it, so tests wait with QTRY_* or QSignalSpy::wait.
//
//     LoopbackServer server;
//     server.enqueue(LoopbackServer::Response::json(200, R"({"data":[]})"));
//     SettingsStore::setValue(u"apiBaseUrl_grok"_s, server.baseUrl());
//     ... start the request ...
//     QVERIFY(server.waitForRequests(1));
//     QCOMPARE(server.requests().first().path, "/v1/images/generations");
//     QCOMPARE(server.requests().first().header("authorization"), "Bearer key");
//
// Other ways to answer: Response::neverAnswer() keeps the connection open without a reply (for a
// short client time-out), Response::dropAfter(...) sends the headers announcing the whole body,
// then only the first bytes, then closes. Response::trickle(...) announces the body and sends it
// one byte at a time, slowly, so no inactivity time-out fires. close() stops listening and drops
// every connection, so further requests to baseUrl() are refused. Connections are kept alive
// between requests; request bodies need a Content-Length (QNetworkAccessManager always sends one).
class LoopbackServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path; // as sent, query included
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // First header of that name (case-insensitive); empty when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    struct Response
    {
        enum class Kind { Answer, NeverAnswer, DropAfter, Trickle };

        int status = 200;
        // Content-Length is added unless set here, or Transfer-Encoding is (the body is then
        // sent as it stands, so write out the chunks).
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        Kind kind = Kind::Answer;
        qsizetype bytesBeforeDrop = 0;
        int trickleIntervalMs = 0;

        static Response json(int status, const QByteArray &body);
        static Response withBody(int status, const QByteArray &contentType, const QByteArray &body);
        static Response neverAnswer();
        // Announces `body` in full but sends only its first `bytesSent` bytes, then closes.
        static Response dropAfter(const QByteArray &body, qsizetype bytesSent);
        // Announces `body` in full, then sends one byte every `intervalMs`.
        static Response trickle(const QByteArray &body, int intervalMs);
    };

    using Handler = std::function<Response(const Request &)>;

    // Port 0 lets the system choose; see port() and isListening(). `address` is another loopback
    // address where a test needs a second host (127.0.0.2, say).
    explicit LoopbackServer(QObject *parent = nullptr, quint16 port = 0,
                            const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    ~LoopbackServer() override;

    bool isListening() const;
    QString errorString() const;
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or its own address), the form the "apiBaseUrl_" settings take.
    QString baseUrl() const;

    void enqueue(const Response &response);
    // Used once the queue is empty.
    void setHandler(Handler handler);

    // A long-running server (velmorra-fake-services) keeps no copies of what it was sent.
    void setRecording(bool recording) { m_recording = recording; }
    const QList<Request> &requests() const { return m_requests; }
    void clearRequests()
    {
        m_requests.clear();
        m_requestCount = 0;
    }
    int requestCount() const { return m_requestCount; }
    // Connections the client closed (or aborted), counted since the server started.
    int connectionsClosed() const { return m_closedByClient; }
    // Runs the event loop until `count` requests have arrived (since the last clearRequests()).
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Stops listening and drops every open connection: later connections are refused.
    void close();

signals:
    void requestReceived();
    void connectionClosed();

private:
    struct Connection
    {
        QByteArray buffer;
        bool haveHead = false;
        qsizetype bodyLength = 0;
        Request current;
        bool stalled = false; // a never-answer or trickling response holds the connection
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool parseHead(Connection &connection);
    void answer(QTcpSocket *socket, const Response &response);

    QTcpServer *m_server;
    QHostAddress m_address;
    quint16 m_port = 0;
    QList<Response> m_queue;
    Handler m_handler;
    QList<Request> m_requests;
    int m_requestCount = 0;
    int m_closedByClient = 0;
    bool m_recording = true;
    QHash<QTcpSocket *, Connection> m_connections;
};
