// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "providers/geminimodellistreader.h"
#include "providers/modellister.h"
#include "providers/openaimodellistreader.h"
#include "providers/xaimodellistreader.h"
#include "support/loopbackserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
const QString secretKey = u"sk-list-4d2e"_s;

QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(DATA_DIR) + u"/modellists/"_s + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Read = std::function<ModelListResult(const QByteArray &)>;

Read readerFor(const QString &service)
{
    if (service == u"gemini")
        return &GeminiModelListReader::read;
    if (service == u"openai")
        return &OpenAIModelListReader::read;
    return &XaiModelListReader::read;
}

QStringList ids(const QList<ListedModel> &models)
{
    QStringList list;
    for (const ListedModel &model : models)
        list.append(model.id);
    return list;
}

// For failure messages: QVERIFY2 evaluates its message even when the check passes.
QByteArray describe(const ModelListResult &result)
{
    return result.ok() ? QByteArray("ok") : result.error().errorDescription().toUtf8();
}

std::optional<ModelListResult> wait(QFuture<ModelListResult> future)
{
    QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    if (!future.isFinished() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}
} // namespace

// The three services' model lists: which entries count as picture models, what is kept of each,
// the pages of Gemini's list, and the failures, which leave nothing behind but their reason.
class TestModelLister : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsDocumentedShapes_data();
    void readsDocumentedShapes();
    void keepsDatesAndNames();
    void refusesWhatIsNoList_data();
    void refusesWhatIsNoList();
    void asksEachService_data();
    void asksEachService();
    void followsGeminiPages();
    void stopsAfterTheLastPageItFollows();
    void failuresSayWhy_data();
    void failuresSayWhy();

private:
    QNetworkAccessManager *m_network = nullptr;
    LoopbackServer *m_server = nullptr;
};

void TestModelLister::init()
{
    m_network = new QNetworkAccessManager(this);
    m_server = new LoopbackServer(this);
    for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
        SettingsStore::setValue(u"apiBaseUrl_"_s + id, m_server->baseUrl());
}

void TestModelLister::cleanup()
{
    delete m_server;
    delete m_network;
}

void TestModelLister::readsDocumentedShapes_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("nextPage");

    // Text, embedding and predict-only ("imagen-…") models are no picture models here.
    QTest::newRow("gemini first page")
        << u"gemini"_s << u"gemini-page1.json"_s << QStringList{u"gemini-3.1-flash-image"_s}
        << u"Cg+abc/def=="_s;
    QTest::newRow("gemini last page")
        << u"gemini"_s << u"gemini-page2.json"_s
        << QStringList{u"gemini-3-pro-image"_s, u"gemini-3-pro-image-preview"_s} << QString();
    // Chat models and the older image family the request is not made for are left out; models
    // past their shutdown stay listed, as the service lists them.
    QTest::newRow("openai") << u"openai"_s << u"openai.json"_s
                            << QStringList{u"gpt-image-1"_s, u"gpt-image-2"_s,
                                           u"gpt-image-2.6-sunburst"_s, u"gpt-image-2.6-flare"_s}
                            << QString();
    QTest::newRow("xai") << u"grok"_s << u"xai.json"_s
                         << QStringList{u"grok-imagine-image"_s, u"grok-imagine-image-2.0"_s}
                         << QString();
}

void TestModelLister::readsDocumentedShapes()
{
    QFETCH(QString, service);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QFETCH(QString, nextPage);

    const ModelListResult result = readerFor(service)(fixture(file));
    QVERIFY2(result.ok(), describe(result).constData());
    QCOMPARE(ids(result.page().models), expected);
    QCOMPARE(result.page().nextPageToken, nextPage);
}

void TestModelLister::keepsDatesAndNames()
{
    const ModelListResult openai = OpenAIModelListReader::read(fixture(u"openai.json"_s));
    QVERIFY(openai.ok());
    QCOMPARE(openai.page().models.at(1).shutdownDate, QDate(2027, 2, 10));
    // null and absent alike: no date announced.
    QVERIFY(!openai.page().models.at(2).shutdownDate.isValid());
    QVERIFY(!openai.page().models.at(3).shutdownDate.isValid());

    const ModelListResult gemini = GeminiModelListReader::read(fixture(u"gemini-page2.json"_s));
    QVERIFY(gemini.ok());
    // A control character in a display name goes.
    QCOMPARE(gemini.page().models.at(0).label, u"Gemini 3 Pro Image"_s);

    const ModelListResult xai = XaiModelListReader::read(fixture(u"xai.json"_s));
    QVERIFY(xai.ok());
    QCOMPARE(xai.page().models.at(1).aliases, QStringList{u"grok-imagine-image-latest"_s});
}

void TestModelLister::refusesWhatIsNoList_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    for (const QString &service : {u"gemini"_s, u"openai"_s, u"grok"_s}) {
        const QByteArray name = service.toLatin1();
        QTest::addRow("%s: error object", name.constData())
            << service << QByteArray(R"({"error":{"code":401,"message":"API key not valid"}})")
            << u"API error: API key not valid"_s;
        QTest::addRow("%s: html", name.constData())
            << service << QByteArray("<html><body>Bad Gateway</body></html>")
            << u"Invalid response: Failed to parse response"_s;
        QTest::addRow("%s: array", name.constData())
            << service << QByteArray("[]") << u"Invalid response: Failed to parse response"_s;
    }
    // xAI words its failures as a top-level string.
    QTest::newRow("grok: string error")
        << u"grok"_s << QByteArray(R"({"error":"Incorrect API key provided"})")
        << u"API error: Incorrect API key provided"_s;
    QTest::newRow("openai: data not a list")
        << u"openai"_s << QByteArray(R"({"object":"list","data":{}})")
        << u"Invalid response: No model list in response"_s;
    QTest::newRow("gemini: models not a list")
        << u"gemini"_s << QByteArray(R"({"models":"gemini-3-pro-image"})")
        << u"Invalid response: No model list in response"_s;
}

void TestModelLister::refusesWhatIsNoList()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    const ModelListResult result = readerFor(service)(body);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().errorDescription(), expected);
}

void TestModelLister::asksEachService_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("file");

    QTest::newRow("gemini") << u"gemini"_s << QByteArray("/v1beta/models?pageSize=1000")
                            << QByteArray("x-goog-api-key") << secretKey.toUtf8()
                            << u"gemini-page2.json"_s;
    QTest::newRow("openai") << u"openai"_s << QByteArray("/v1/models")
                            << QByteArray("authorization") << ("Bearer " + secretKey.toUtf8())
                            << u"openai.json"_s;
    QTest::newRow("grok") << u"grok"_s << QByteArray("/v1/image-generation-models")
                          << QByteArray("authorization") << ("Bearer " + secretKey.toUtf8())
                          << u"xai.json"_s;
}

void TestModelLister::asksEachService()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, value);
    QFETCH(QString, file);

    m_server->enqueue(LoopbackServer::Response::json(200, fixture(file)));
    const std::optional<ModelListResult> result =
        wait(ModelLister(m_network).list(service, secretKey));
    QVERIFY(result);
    QVERIFY2(result->ok(), describe(*result).constData());
    QCOMPARE(m_server->requests().size(), 1);
    const LoopbackServer::Request &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.header(header), value);
    // No prompt, nothing of the user's: a list costs nothing.
    QVERIFY(request.body.isEmpty());
}

void TestModelLister::followsGeminiPages()
{
    m_server->enqueue(LoopbackServer::Response::json(200, fixture(u"gemini-page1.json"_s)));
    m_server->enqueue(LoopbackServer::Response::json(200, fixture(u"gemini-page2.json"_s)));
    const std::optional<ModelListResult> result =
        wait(ModelLister(m_network).list(u"gemini"_s, secretKey));
    QVERIFY(result);
    QVERIFY2(result->ok(), describe(*result).constData());
    QCOMPARE(ids(result->page().models),
             (QStringList{u"gemini-3.1-flash-image"_s, u"gemini-3-pro-image"_s,
                          u"gemini-3-pro-image-preview"_s}));
    QCOMPARE(m_server->requests().size(), 2);
    // The token goes back escaped: '+', '/' and '=' would change its meaning in a query.
    QCOMPARE(m_server->requests().at(1).path,
             QByteArray("/v1beta/models?pageSize=1000&pageToken=Cg%2Babc%2Fdef%3D%3D"));
    QCOMPARE(m_server->requests().at(1).header("x-goog-api-key"), secretKey.toUtf8());
}

void TestModelLister::stopsAfterTheLastPageItFollows()
{
    // A service that always has another page.
    m_server->setHandler([](const LoopbackServer::Request &) {
        return LoopbackServer::Response::json(
            200, R"({"models":[{"name":"models/gemini-9-image","supportedGenerationMethods":)"
                 R"(["generateContent"]}],"nextPageToken":"more"})");
    });
    const std::optional<ModelListResult> result =
        wait(ModelLister(m_network).list(u"gemini"_s, secretKey));
    QVERIFY(result);
    QVERIFY(result->ok());
    QCOMPARE(m_server->requests().size(), ModelLister::maxPages);
    QCOMPARE(result->page().models.size(), ModelLister::maxPages);
}

void TestModelLister::failuresSayWhy_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("401") << 401
                         << QByteArray(R"({"error":{"code":401,"message":"Incorrect API key )"
                                       R"(provided: sk-list-4d2e."}})")
                         << u"API error: Incorrect API key provided: ••••••••."_s;
    QTest::newRow("500 page") << 500 << QByteArray("<h1>Internal Server Error</h1>")
                              << u"Invalid response: Failed to parse response"_s;
    QTest::newRow("huge") << 200 << QByteArray(64 * 1024, ' ')
                          << u"Invalid response: Response too large (more than 16384 bytes)"_s;
}

void TestModelLister::failuresSayWhy()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    m_server->enqueue(LoopbackServer::Response::json(status, body));
    const ModelLister lister(m_network, std::chrono::seconds(30), 16 * 1024);
    const std::optional<ModelListResult> result = wait(lister.list(u"openai"_s, secretKey));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().errorDescription(), expected);
    // The key never comes back in what is shown.
    QVERIFY(!result->error().errorDescription().contains(secretKey));
}

QTEST_MAIN(TestModelLister)
#include "tst_modellister.moc"
