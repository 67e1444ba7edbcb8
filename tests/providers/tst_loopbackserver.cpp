// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/loopbackserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The test server others build on: answer order, recording, and its ways to fail.
class TestLoopbackServer : public QObject
{
    Q_OBJECT

private slots:
    void answersQueueThenHandlerThenNotFound();
    void failureModes_data();
    void failureModes();

private:
    std::unique_ptr<QNetworkReply> post(LoopbackServer &server, const QByteArray &path,
                                        const QByteArray &body, int timeoutMs = 0);

    QNetworkAccessManager m_network;
};

std::unique_ptr<QNetworkReply> TestLoopbackServer::post(LoopbackServer &server,
                                                        const QByteArray &path,
                                                        const QByteArray &body, int timeoutMs)
{
    QNetworkRequest request(QUrl(server.baseUrl() + QString::fromLatin1(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    request.setRawHeader("X-Probe", "1");
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    std::unique_ptr<QNetworkReply> reply(m_network.post(request, body));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    return reply;
}

void TestLoopbackServer::answersQueueThenHandlerThenNotFound()
{
    LoopbackServer server;
    server.enqueue(LoopbackServer::Response::json(201, "first"));
    auto reply = post(server, "/a?x=1", "one");
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    QCOMPARE(reply->readAll(), QByteArray("first"));

    reply = post(server, "/b", "two"); // nothing queued, no handler
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    server.setHandler([](const LoopbackServer::Request &request) {
        return LoopbackServer::Response::withBody(200, "text/plain", "echo " + request.body);
    });
    reply = post(server, "/c", QByteArray(3 * 1024 * 1024, 'z'));
    QCOMPARE(reply->readAll().size(), 5 + 3 * 1024 * 1024);

    QCOMPARE(server.requests().size(), 3);
    const LoopbackServer::Request &first = server.requests().at(0);
    QCOMPARE(first.method, QByteArray("POST"));
    QCOMPARE(first.path, QByteArray("/a?x=1"));
    QCOMPARE(first.header("x-probe"), QByteArray("1"));
    QCOMPARE(first.header("content-type"), QByteArray("text/plain"));
    QCOMPARE(first.body, QByteArray("one"));
    QCOMPARE(server.requests().at(2).body.size(), 3 * 1024 * 1024);

    server.clearRequests();
    QCOMPARE(server.requestCount(), 0);
}

void TestLoopbackServer::failureModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("error");
    QTest::newRow("refused") << u"refused"_s << int(QNetworkReply::ConnectionRefusedError);
    QTest::newRow("dropped") << u"dropped"_s << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("never answers") << u"never"_s << int(QNetworkReply::OperationCanceledError);
}

void TestLoopbackServer::failureModes()
{
    QFETCH(QString, mode);
    QFETCH(int, error);

    LoopbackServer server;
    if (mode == u"refused")
        server.close();
    else if (mode == u"dropped")
        server.enqueue(LoopbackServer::Response::dropAfter(QByteArray(1000, 'x'), 10));
    else
        server.enqueue(LoopbackServer::Response::neverAnswer());

    const auto reply = post(server, "/", "x", 200);
    QVERIFY(reply->isFinished());
    QCOMPARE(int(reply->error()), error);
}

QTEST_MAIN(TestLoopbackServer)
#include "tst_loopbackserver.moc"
