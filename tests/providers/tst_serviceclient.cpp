// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "providers/geminiprovider.h"
#include "providers/geminiupscaler.h"
#include "providers/grokprovider.h"
#include "providers/networkaccess.h"
#include "providers/openaiprovider.h"
#include "providers/serviceclient.h"
#include "providers/serviceproxyfactory.h"
#include "providertest.h"
#include "support/loopbackserver.h"
#include "support/testpictures.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
const QString secretKey = u"sk-secret-7f3a"_s;

std::unique_ptr<ImageProvider> makeProvider(const QString &id, QNetworkAccessManager *network,
                                            std::chrono::milliseconds timeout)
{
    if (id == u"gemini")
        return std::make_unique<GeminiProvider>(network, timeout);
    if (id == u"grok")
        return std::make_unique<GrokProvider>(network, timeout);
    return std::make_unique<OpenAIProvider>(network, timeout);
}

ServiceClient::Target grokTarget(const QString &key = u"k"_s)
{
    return {u"grok"_s,       u"https://api.x.ai"_s, u"/v1/images/generations"_s,
            "Authorization", u"Bearer "_s,          key};
}
} // namespace

// The sending side shared by every service: transport failures, host overrides, the checks made
// before sending and the reply size cap.
class TestServiceClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void transportFailure_data();
    void transportFailure();
    void hostOverride_data();
    void hostOverride();
    void defaultHosts();
    void controlCharacterInKey_data();
    void controlCharacterInKey();
    void tricklingReplyEnds_data();
    void tricklingReplyEnds();
    void keyInServiceMessageIsMasked_data();
    void keyInServiceMessageIsMasked();
    void longServiceMessageIsCut();
    void replyOverSizeCap();
    void replyCountedAgainstCap_data();
    void replyCountedAgainstCap();
    void continuesOnCallersThread();
    void networkMadeAtTheFirstRequest();
    void systemProxySparesLoopback();
    void redirectToAnotherOrigin_data();
    void redirectToAnotherOrigin();
    void redirectWithinTheOrigin_data();
    void redirectWithinTheOrigin();

private:
    void addProviderColumn();

    QNetworkAccessManager *m_network = nullptr;
    LoopbackServer *m_server = nullptr;
};

void TestServiceClient::init()
{
    m_network = new QNetworkAccessManager(this);
    m_server = new LoopbackServer(this);
    for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
        SettingsStore::setValue(u"apiBaseUrl_"_s + id, m_server->baseUrl());
}

void TestServiceClient::cleanup()
{
    delete m_server;
    delete m_network;
}

void TestServiceClient::transportFailure_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("how");

    for (const char *id : {"gemini", "grok", "openai"}) {
        for (const char *how : {"refused", "dropped mid-body", "time-out"})
            QTest::addRow("%s %s", id, how) << QString::fromLatin1(id) << QString::fromLatin1(how);
    }
}

void TestServiceClient::transportFailure()
{
    QFETCH(QString, id);
    QFETCH(QString, how);

    if (how == u"refused")
        m_server->close();
    else if (how == u"dropped mid-body")
        m_server->enqueue(LoopbackServer::Response::dropAfter(
            R"({"data":[{"b64_json":"Zm9vYmFyYmF6"}],"candidates":[]})", 12));
    else
        m_server->enqueue(LoopbackServer::Response::neverAnswer());

    const auto provider = makeProvider(id, m_network, std::chrono::milliseconds(300));
    const auto result =
        waitForResult(provider->generate(u"p"_s, secretKey, provider->models()[0].id));
    QVERIFY(result);
    QVERIFY(!result->ok());
    const ProviderError &error = result->error();
    QCOMPARE(error.kind(), ProviderError::Kind::NetworkError);
    QVERIFY(!error.message().isEmpty());
    QVERIFY(error.errorDescription().startsWith(u"Network error: "_s));
    QVERIFY(!error.errorDescription().contains(secretKey));
    if (how == u"time-out")
        QCOMPARE(error.errorDescription(), u"Network error: The request timed out"_s);
}

void TestServiceClient::hostOverride_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url"); // empty: refused with "Invalid URL"

    const QString path = u"/v1/images/generations"_s;
    QTest::newRow("loopback http")
        << u"http://127.0.0.1:8123"_s << u"http://127.0.0.1:8123"_s + path;
    QTest::newRow("trailing slash")
        << u"http://127.0.0.1:8123/"_s << u"http://127.0.0.1:8123"_s + path;
    QTest::newRow("path prefix") << u"http://127.0.0.1:8123/proxy"_s
                                 << u"http://127.0.0.1:8123/proxy"_s + path;
    QTest::newRow("other loopback address")
        << u"http://127.45.0.9"_s << u"http://127.45.0.9"_s + path;
    QTest::newRow("localhost") << u"http://LocalHost:9000"_s << u"http://localhost:9000"_s + path;
    QTest::newRow("IPv6 loopback") << u"http://[::1]:9000"_s << u"http://[::1]:9000"_s + path;
    QTest::newRow("any https host")
        << u"https://proxy.example.org"_s << u"https://proxy.example.org"_s + path;
    QTest::newRow("empty override means the default") << u""_s << u"https://api.x.ai"_s + path;

    QTest::newRow("http to another host") << u"http://proxy.example.org"_s << QString();
    QTest::newRow("http to a private address") << u"http://192.168.1.20:8123"_s << QString();
    QTest::newRow("http to an unspecified address") << u"http://0.0.0.0:8123"_s << QString();
    QTest::newRow("loopback-looking name") << u"http://127.0.0.1.example.org"_s << QString();
    QTest::newRow("localhost subdomain") << u"http://localhost.example.org"_s << QString();
    QTest::newRow("other scheme") << u"ftp://127.0.0.1"_s << QString();
    QTest::newRow("file") << u"file:///tmp/x"_s << QString();
    QTest::newRow("no scheme") << u"127.0.0.1:8123"_s << QString();
    QTest::newRow("not a URL") << u"http://exa mple.org"_s << QString();
}

// Checked without sending anything, so no row can reach past loopback.
void TestServiceClient::hostOverride()
{
    QFETCH(QString, base);
    QFETCH(QString, url);

    SettingsStore::setValue(u"apiBaseUrl_grok"_s, base);
    const ServiceClient client(m_network, std::chrono::seconds(1));
    const auto prepared = client.prepare(grokTarget());
    if (url.isEmpty()) {
        QVERIFY(std::holds_alternative<ProviderError>(prepared));
        QCOMPARE(std::get<ProviderError>(prepared),
                 ProviderError::invalidResponse(u"Invalid URL"_s));
    } else {
        QVERIFY(std::holds_alternative<QNetworkRequest>(prepared));
        QCOMPARE(std::get<QNetworkRequest>(prepared).url().toString(), url);
    }
}

void TestServiceClient::defaultHosts()
{
    for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
        SettingsStore::remove(u"apiBaseUrl_"_s + id);
    const ServiceClient client(m_network, std::chrono::seconds(1));
    const struct
    {
        const char *id;
        const char *base;
    } services[] = {{"gemini", "https://generativelanguage.googleapis.com"},
                    {"grok", "https://api.x.ai"},
                    {"openai", "https://api.openai.com"}};
    for (const auto &service : services) {
        ServiceClient::Target target = grokTarget();
        target.providerId = QString::fromLatin1(service.id);
        target.defaultBase = QString::fromLatin1(service.base);
        const auto prepared = client.prepare(target);
        QVERIFY(std::holds_alternative<QNetworkRequest>(prepared));
        QCOMPARE(std::get<QNetworkRequest>(prepared).url().toString(),
                 QString::fromLatin1(service.base) + target.path);
    }
}

void TestServiceClient::controlCharacterInKey_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("key");

    for (const char *id : {"gemini", "grok", "openai"}) {
        const QString provider = QString::fromLatin1(id);
        QTest::addRow("%s line feed", id) << provider << u"sk-abc\nX-Injected: 1"_s;
        QTest::addRow("%s carriage return", id) << provider << u"sk-abc\r"_s;
        QTest::addRow("%s tab", id) << provider << u"sk\tabc"_s;
        QTest::addRow("%s NUL", id) << provider << QString(u"sk-abc"_s + QChar(0));
        QTest::addRow("%s DEL", id) << provider << u"sk-abc\x7f"_s;
        QTest::addRow("%s C1 next line", id) << provider << u"sk-abc\u0085"_s;
        QTest::addRow("%s line separator", id) << provider << u"sk-abc\u2028"_s;
    }
}

void TestServiceClient::controlCharacterInKey()
{
    QFETCH(QString, id);
    QFETCH(QString, key);

    const auto provider = makeProvider(id, m_network, std::chrono::seconds(5));
    const auto result = waitForResult(provider->generate(u"p"_s, key, provider->models()[0].id));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().kind(), ProviderError::Kind::InvalidResponse);
    QCOMPARE(result->error().message(),
             u"The API key contains a line break or another control character"_s);
    QVERIFY(!result->error().errorDescription().contains(key));
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestServiceClient::tricklingReplyEnds_data()
{
    QTest::addColumn<bool>("upscale");
    QTest::newRow("picture request") << false;
    QTest::newRow("upscale") << true;
}

// One byte every 100 ms never leaves the connection silent for the 2 s time-out; the whole
// transfer still ends at its own limit (1.5 s here, 10 minutes in the app).
void TestServiceClient::tricklingReplyEnds()
{
    QFETCH(bool, upscale);

    m_server->enqueue(LoopbackServer::Response::trickle(QByteArray(1000, ' '), 100));
    const auto silence = std::chrono::seconds(2);
    const auto whole = std::chrono::milliseconds(1500);
    const ServiceClient client(m_network, silence, ServiceClient::maxReplyBytes, whole);
    const GeminiUpscaler upscaler(m_network, silence, whole);
    QElapsedTimer clock;
    clock.start();
    const auto result =
        waitForResult(upscale ? upscaler.upscaleImage(TestPictures::small("PNG"), u"png"_s, u"k"_s)
                              : client.send(grokTarget(), "{}",
                                            [](const QByteArray &) {
                                                return ImageResult(ProviderError::invalidResponse(
                                                    u"the reply ended"_s));
                                            }),
                      30000);
    QVERIFY2(result, "the trickle ran its course");
    QVERIFY(!result->ok());
    QCOMPARE(result->error().errorDescription(), u"Network error: The request timed out"_s);
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
}

void TestServiceClient::keyInServiceMessageIsMasked_data()
{
    QTest::addColumn<QString>("id"); // "upscale" for the upscale request
    for (const char *id : {"gemini", "grok", "openai", "upscale"})
        QTest::addRow("%s", id) << QString::fromLatin1(id);
}

// A proxy or service may echo the key back; it never reaches the text shown.
void TestServiceClient::keyInServiceMessageIsMasked()
{
    QFETCH(QString, id);

    const QString masked = QString(8, QChar(0x2022));
    m_server->enqueue(LoopbackServer::Response::json(
        401, R"({"error":{"message":"Incorrect API key provided: )" + secretKey.toUtf8() +
                 R"(. Keys start with sk-."}})"));
    std::optional<ImageResult> result;
    if (id == u"upscale") {
        result = waitForResult(GeminiUpscaler(m_network).upscaleImage(TestPictures::small("PNG"),
                                                                      u"png"_s, secretKey));
    } else {
        const auto provider = makeProvider(id, m_network, std::chrono::seconds(10));
        result = waitForResult(provider->generate(u"p"_s, secretKey, provider->models()[0].id));
    }
    QVERIFY(result);
    QVERIFY(!result->ok());
    const QString description = result->error().errorDescription();
    QVERIFY2(!description.contains(secretKey), qPrintable(description));
    QVERIFY2(description.contains(u"Incorrect API key provided: "_s + masked + u". Keys start"_s),
             qPrintable(description));
}

// A service message of any size shows as a few KB, and a key the cut ended early is masked too.
void TestServiceClient::longServiceMessageIsCut()
{
    const QByteArray huge(50 * 1024 * 1024, 'x');
    m_server->enqueue(
        LoopbackServer::Response::json(500, R"({"error":{"message":")" + huge + R"("}})"));
    const QByteArray filler(ProviderError::maxMessageLength - 6, 'y');
    m_server->enqueue(LoopbackServer::Response::json(500, R"({"error":{"message":")" + filler +
                                                              secretKey.toUtf8() + R"("}})"));

    GrokProvider provider(m_network, std::chrono::seconds(30));
    const auto first =
        waitForResult(provider.generate(u"p"_s, secretKey, u"grok-imagine-image"_s), 60000);
    QVERIFY(first);
    QCOMPARE(first->error().kind(), ProviderError::Kind::ApiError);
    QCOMPARE(first->error().message(),
             QString(ProviderError::maxMessageLength, u'x') + QChar(0x2026));

    const auto second =
        waitForResult(provider.generate(u"p"_s, secretKey, u"grok-imagine-image"_s));
    QVERIFY(second);
    const QString message = second->error().message();
    QCOMPARE(message, QString::fromLatin1(filler) + QString(8, QChar(0x2022)) + QChar(0x2026));
}

void TestServiceClient::replyOverSizeCap()
{
    // Announcing the size is enough; the client gives up before the body would arrive.
    LoopbackServer::Response response = LoopbackServer::Response::json(200, "{");
    response.headers.append(
        {"Content-Length", QByteArray::number(ServiceClient::maxReplyBytes + 1)});
    m_server->enqueue(response);

    GrokProvider provider(m_network, std::chrono::seconds(5));
    const auto result = waitForResult(provider.generate(u"p"_s, u"k"_s, u"grok-imagine-image"_s));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error(),
             ProviderError::invalidResponse(u"Response too large (more than 256 MiB)"_s));
}

void TestServiceClient::replyCountedAgainstCap_data()
{
    QTest::addColumn<int>("chunks");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("under the cap") << 1 << true;
    QTest::newRow("over the cap") << 3 << false;
}

// Without a length up front, the bytes are counted as they arrive (a small cap stands in for
// 256 MiB).
void TestServiceClient::replyCountedAgainstCap()
{
    QFETCH(int, chunks);
    QFETCH(bool, accepted);

    const QByteArray chunk(600, 'x');
    LoopbackServer::Response response;
    response.headers = {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}};
    for (int i = 0; i < chunks; ++i)
        response.body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    response.body += "0\r\n\r\n";
    m_server->enqueue(response);

    const ServiceClient client(m_network, std::chrono::seconds(5), 1000);
    qsizetype readerSaw = -1;
    const auto result = waitForResult(client.send(grokTarget(), "{}", [&](const QByteArray &body) {
        readerSaw = body.size();
        return ImageResult(GeneratedImage{TestPictures::small("PNG"), u"png"_s});
    }));
    QVERIFY(result);
    if (accepted) {
        QVERIFY(result->ok());
        QCOMPARE(readerSaw, chunk.size());
    } else {
        QCOMPARE(result->error(),
                 ProviderError::invalidResponse(u"Response too large (more than 1000 bytes)"_s));
        QCOMPARE(readerSaw, -1);
    }
}

void TestServiceClient::continuesOnCallersThread()
{
    m_server->enqueue(LoopbackServer::Response::json(
        200, R"({"data":[{"b64_json":")" + TestPictures::small("JPG").toBase64() + R"("}]})"));
    OpenAIProvider provider(m_network);
    QThread *continuedOn = nullptr;
    bool done = false;
    provider.generate(u"p"_s, u"k"_s, u"gpt-image-1"_s).then(this, [&](const ImageResult &result) {
        continuedOn = QThread::currentThread();
        done = result.ok();
    });
    QTRY_VERIFY(done);
    QCOMPARE(continuedOn, thread());
}

// The app's manager is made when a request is first sent, once, with the services' proxy rule;
// the services and their checks before sending make none.
void TestServiceClient::networkMadeAtTheFirstRequest()
{
    QObject owner;
    const NetworkAccess access = NetworkAccess::madeOnFirstUse(&owner);
    const auto managers = [&] { return owner.findChildren<QNetworkAccessManager *>().size(); };
    OpenAIProvider provider(access);
    const ServiceClient client(access, std::chrono::seconds(1));
    QVERIFY(access);
    QVERIFY(std::holds_alternative<QNetworkRequest>(client.prepare(grokTarget())));
    QVERIFY(!access.isMade());
    QCOMPARE(managers(), 0);

    m_server->enqueue(LoopbackServer::Response::json(
        200, R"({"data":[{"b64_json":")" + TestPictures::small("JPEG").toBase64() + R"("}]})"));
    const auto result = waitForResult(provider.generate(u"p"_s, u"k"_s, u"gpt-image-1"_s));
    QVERIFY(result);
    QVERIFY(result->ok());
    QVERIFY(access.isMade());
    QCOMPARE(managers(), 1);
    QVERIFY(dynamic_cast<ServiceProxyFactory *>(access.manager()->proxyFactory()));
    // Copies share the one manager.
    const NetworkAccess copy = access;
    QCOMPARE(copy.manager(), access.manager());
    QCOMPARE(client.network(), access.manager());
    QCOMPARE(managers(), 1);
    // Without a network the services only describe themselves.
    QVERIFY(!NetworkAccess());
    QVERIFY(!NetworkAccess().manager());
}

void TestServiceClient::systemProxySparesLoopback()
{
    LoopbackServer proxy;
    proxy.setHandler([](const LoopbackServer::Request &) {
        return LoopbackServer::Response::json(502, R"({"error":{"message":"via the proxy"}})");
    });
    qputenv("http_proxy", proxy.baseUrl().toLatin1());
    qputenv("https_proxy", proxy.baseUrl().toLatin1());
    const auto restore = qScopeGuard([] {
        qunsetenv("http_proxy");
        qunsetenv("https_proxy");
    });
    m_network->setProxyFactory(new ServiceProxyFactory);

    // A loopback stand-in is reached directly...
    m_server->enqueue(LoopbackServer::Response::json(
        200, R"({"data":[{"b64_json":")" + TestPictures::small("JPG").toBase64() + R"("}]})"));
    GrokProvider provider(m_network);
    const auto result = waitForResult(provider.generate(u"p"_s, u"k"_s, u"grok-imagine-image"_s));
    QVERIFY(result);
    QVERIFY2(result->ok(), describe(*result).constData());
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(proxy.requests().size(), 0);

    // ...while the real hosts go through the system's proxy (asked only, nothing is sent).
    ServiceProxyFactory factory;
    const QList<QNetworkProxy> proxies =
        factory.queryProxy(QNetworkProxyQuery(QUrl(u"https://api.x.ai/v1/images/generations"_s)));
    QVERIFY(!proxies.isEmpty());
    QCOMPARE(proxies.first().type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxies.first().port(), proxy.port());
}

namespace {
// One request of `service` ("upscale" for the 4K upscale) with secretKey.
std::optional<ImageResult> requestOf(const QString &service, QNetworkAccessManager *network)
{
    if (service == u"upscale")
        return waitForResult(
            GeminiUpscaler(network).upscaleImage(TestPictures::small("PNG"), u"png"_s, secretKey));
    const auto provider = makeProvider(service, network, std::chrono::seconds(10));
    return waitForResult(provider->generate(u"p"_s, secretKey, provider->models()[0].id));
}

// What each service's reply would look like with a picture in it.
QByteArray pictureReply(const QString &service)
{
    const QByteArray text = TestPictures::small("PNG").toBase64();
    if (service == u"gemini" || service == u"upscale")
        return R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"image/png",)"
               R"("data":")" +
               text + R"("}}]}}]})";
    return R"({"data":[{"b64_json":")" + text + R"("}]})";
}

QByteArray keyHeader(const QString &service)
{
    return service == u"gemini" || service == u"upscale" ? "x-goog-api-key" : "authorization";
}
} // namespace

void TestServiceClient::redirectToAnotherOrigin_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("otherHost"); // 127.0.0.2, else another port of 127.0.0.1

    for (const char *service : {"gemini", "grok", "openai", "upscale"}) {
        for (const int status : {301, 302, 307, 308}) {
            QTest::addRow("%s %d to another host", service, status)
                << QString::fromLatin1(service) << status << true;
            QTest::addRow("%s %d to another port", service, status)
                << QString::fromLatin1(service) << status << false;
        }
    }
}

// The key goes only where it was meant to: a redirect to another host or port, even one that
// is no downgrade (http to http here, as https to https would be), is not followed, and the
// status says so.
void TestServiceClient::redirectToAnotherOrigin()
{
    QFETCH(QString, service);
    QFETCH(int, status);
    QFETCH(bool, otherHost);

    LoopbackServer other(nullptr, 0, QHostAddress(otherHost ? u"127.0.0.2"_s : u"127.0.0.1"_s));
    QVERIFY2(other.isListening(), qPrintable(other.errorString()));
    other.setHandler([service](const LoopbackServer::Request &) {
        return LoopbackServer::Response::json(200, pictureReply(service));
    });
    const QByteArray target = other.baseUrl().toUtf8() + "/v1/elsewhere";
    LoopbackServer::Response redirect = LoopbackServer::Response::json(status, "{}");
    redirect.headers.append({"Location", target});
    m_server->enqueue(redirect);

    const auto result = requestOf(service, m_network);
    QVERIFY(result);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().header(keyHeader(service)).contains(secretKey.toUtf8()),
             true);
    // Whatever the outcome, nothing reached the other address, the key least of all.
    QCOMPARE(other.requestCount(), 0);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().errorDescription(),
             u"Network error: the service redirected to another address ("_s + other.baseUrl() +
                 u"), which was not followed"_s);
}

void TestServiceClient::redirectWithinTheOrigin_data()
{
    QTest::addColumn<QString>("service");
    for (const char *service : {"gemini", "grok", "openai", "upscale"})
        QTest::addRow("%s", service) << QString::fromLatin1(service);
}

// A service may move a path on its own host: that is followed, with the key.
void TestServiceClient::redirectWithinTheOrigin()
{
    QFETCH(QString, service);

    LoopbackServer::Response redirect = LoopbackServer::Response::json(307, "{}");
    redirect.headers.append({"Location", m_server->baseUrl().toUtf8() + "/v1/moved"});
    m_server->enqueue(redirect);
    m_server->enqueue(LoopbackServer::Response::json(200, pictureReply(service)));

    const auto result = requestOf(service, m_network);
    QVERIFY(result);
    QVERIFY2(result->ok(), describe(*result).constData());
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests().at(1).path, QByteArray("/v1/moved"));
    QVERIFY(m_server->requests().at(1).header(keyHeader(service)).contains(secretKey.toUtf8()));
}

QTEST_MAIN(TestServiceClient)
#include "tst_serviceclient.moc"
