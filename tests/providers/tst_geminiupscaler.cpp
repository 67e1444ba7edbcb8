// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "providers/geminiupscaler.h"
#include "providertest.h"
#include "support/loopbackserver.h"
#include "support/testpictures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QByteArray geminiReply(const QByteArray &parts)
{
    return R"({"candidates":[{"content":{"parts":)" + parts + "}}]}";
}
} // namespace

class TestGeminiUpscaler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void request_data();
    void request();
    void largePicture();
    void picture_data();
    void picture();
    void failure_data();
    void failure();
    void refusedOverride();
    void transportFailure();
    void chosenModel();

private:
    QNetworkAccessManager *m_network = nullptr;
    LoopbackServer *m_server = nullptr;
};

void TestGeminiUpscaler::init()
{
    m_network = new QNetworkAccessManager(this);
    m_server = new LoopbackServer(this);
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, m_server->baseUrl());
}

void TestGeminiUpscaler::cleanup()
{
    delete m_server;
    delete m_network;
}

void TestGeminiUpscaler::request_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("mimeType");
    QTest::newRow("png") << u"png"_s << u"image/png"_s;
    QTest::newRow("jpg") << u"jpg"_s << u"image/jpeg"_s;
    QTest::newRow("capital PNG") << u"PNG"_s << u"image/jpeg"_s;
    QTest::newRow("webp") << u"webp"_s << u"image/jpeg"_s;
}

void TestGeminiUpscaler::request()
{
    QFETCH(QString, ext);
    QFETCH(QString, mimeType);

    const QByteArray picture = TestPictures::small("PNG");
    GeminiUpscaler upscaler(m_network);
    QVERIFY(waitForResult(upscaler.upscaleImage(picture, ext, u"gm-key"_s)));

    QCOMPARE(m_server->requests().size(), 1);
    const LoopbackServer::Request &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/v1beta/models/gemini-3-pro-image-preview:generateContent"));
    QCOMPARE(request.header("x-goog-api-key"), QByteArray("gm-key"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!request.hasHeader("Authorization"));
    QVERIFY(!request.body.contains('\n'));

    QJsonParseError error;
    const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject expected{
        {u"contents"_s,
         QJsonArray{QJsonObject{
             {u"parts"_s,
              QJsonArray{QJsonObject{{u"text"_s, u"Upscale this image to 4K resolution while "
                                                 u"preserving all details. Do not change the "
                                                 u"content."_s}},
                         QJsonObject{{u"inlineData"_s,
                                      QJsonObject{{u"mimeType"_s, mimeType},
                                                  {u"data"_s,
                                                   QString::fromLatin1(picture.toBase64())}}}}}}}}},
        {u"generationConfig"_s,
         QJsonObject{{u"responseModalities"_s, QJsonArray{u"IMAGE"_s}},
                     {u"imageConfig"_s, QJsonObject{{u"imageSize"_s, u"4K"_s}}}}}};
    QCOMPARE(body, expected);
}

// A 36 MiB picture makes a request body of about 50 MB.
void TestGeminiUpscaler::largePicture()
{
    const QByteArray picture = TestPictures::storedPng({4096, 3072});
    QVERIFY(picture.size() > 36 * 1024 * 1024);
    m_server->setHandler([](const LoopbackServer::Request &request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QJsonValue data = body[u"contents"_s][0][u"parts"_s][1][u"inlineData"_s][u"data"_s];
        return LoopbackServer::Response::json(
            200, geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":")" +
                             data.toString().toLatin1() + R"("}}])"));
    });

    GeminiUpscaler upscaler(m_network);
    const auto result = waitForResult(upscaler.upscaleImage(picture, u"png"_s, u"k"_s), 60000);
    QVERIFY(result);
    QVERIFY(result->ok());
    QCOMPARE(result->image().bytes.size(), picture.size());
    QVERIFY(result->image().bytes == picture);
    QCOMPARE(m_server->requests().first().body.size() > 50'000'000, true);
}

void TestGeminiUpscaler::picture_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("ext");

    const QByteArray jpeg = TestPictures::small("JPG").toBase64();
    QTest::newRow("png") << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":")" +
                                        jpeg + R"("}}])")
                         << u"png"_s;
    QTest::newRow("jpeg") << geminiReply(R"([{"inlineData":{"mimeType":"image/jpeg","data":")" +
                                         jpeg + R"("}}])")
                          << u"jpg"_s;
    QTest::newRow("text part first")
        << geminiReply(R"([{"text":"Done"},{"inlineData":{"mimeType":"image/png","data":")" + jpeg +
                       R"("}}])")
        << u"png"_s;
}

void TestGeminiUpscaler::picture()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, ext);

    m_server->enqueue(LoopbackServer::Response::json(200, reply));
    GeminiUpscaler upscaler(m_network);
    const auto result = waitForResult(upscaler.upscaleImage("x", u"jpg"_s, u"k"_s));
    QVERIFY(result);
    QVERIFY(result->ok());
    QCOMPARE(result->image().bytes, TestPictures::small("JPG"));
    QCOMPARE(result->image().ext, ext);
}

void TestGeminiUpscaler::failure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("description");

    const QString parseFailed = u"Invalid response: Failed to parse upscale response"_s;
    const QString noImage = u"Invalid response: No image in upscale response"_s;
    QTest::newRow("service error at 400")
        << 400 << QByteArray(R"({"error":{"message":"Bad image"}})")
        << u"API error: Upscale failed: Bad image"_s;
    QTest::newRow("service error at 200")
        << 200 << QByteArray(R"({"error":{"message":"x"}})") << u"API error: Upscale failed: x"_s;
    QTest::newRow("error without message")
        << 500 << QByteArray(R"({"error":{"code":500}})") << noImage;
    QTest::newRow("JSON array") << 200 << QByteArray("[]") << parseFailed;
    QTest::newRow("not JSON") << 503 << QByteArray("Service Unavailable") << parseFailed;
    QTest::newRow("empty candidates") << 200 << QByteArray(R"({"candidates":[]})") << noImage;
    QTest::newRow("line break in data")
        << 200 << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":"Zm9v\nZm9v"}}])")
        << noImage;
    QTest::newRow("data without mimeType")
        << 200 << geminiReply(R"([{"inlineData":{"data":"Zm9v"}}])") << noImage;
    // Kept as generated rather than replaced by bytes that are no picture.
    QTest::newRow("no picture in the data")
        << 200 << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":"Zm9v"}}])")
        << u"Invalid response: Unknown image format in upscale response"_s;
    // The 4K picture that comes back is checked like any other.
    QTest::newRow("an upscale of 20000 × 20000")
        << 200
        << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":")" +
                       TestPictures::bilevelPng({20000, 20000}).toBase64() + R"("}}])")
        << u"The service sent a picture that cannot be used: 20000 × 20000 pixels is more than "
           u"16384 on a side"_s;
    const QByteArray png = TestPictures::noisePng();
    QTest::newRow("an upscale cut short")
        << 200
        << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":")" +
                       png.left(png.size() / 2).toBase64() + R"("}}])")
        << u"The service sent a picture that cannot be used: its data ends before the picture "
           u"does"_s;
}

void TestGeminiUpscaler::failure()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, description);

    m_server->enqueue(LoopbackServer::Response::json(status, reply));
    GeminiUpscaler upscaler(m_network);
    const auto result = waitForResult(upscaler.upscaleImage("x", u"png"_s, u"k"_s));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().errorDescription(), description);
}

void TestGeminiUpscaler::refusedOverride()
{
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, u"http://upscale.example.org"_s);
    GeminiUpscaler upscaler(m_network);
    QFuture<ImageResult> future = upscaler.upscaleImage("x", u"png"_s, u"k"_s);
    QVERIFY(future.isFinished());
    QCOMPARE(future.result().error(), ProviderError::invalidResponse(u"Invalid URL"_s));

    // A key that cannot go into a header is refused just as early.
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, m_server->baseUrl());
    future = upscaler.upscaleImage("x", u"png"_s, u"k\n"_s);
    QVERIFY(future.isFinished());
    QCOMPARE(future.result().error().kind(), ProviderError::Kind::InvalidResponse);
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestGeminiUpscaler::transportFailure()
{
    m_server->enqueue(LoopbackServer::Response::neverAnswer());
    GeminiUpscaler upscaler(m_network, std::chrono::milliseconds(300));
    const auto result = waitForResult(upscaler.upscaleImage("x", u"png"_s, u"k"_s));
    QVERIFY(result);
    QCOMPARE(result->error().kind(), ProviderError::Kind::NetworkError);
    QVERIFY(result->error().errorDescription().startsWith(u"Network error: "_s));
}

QTEST_MAIN(TestGeminiUpscaler)
#include "tst_geminiupscaler.moc"

// Another model goes into the path as it is; a reply that the service does not know it says so.
void TestGeminiUpscaler::chosenModel()
{
    m_server->enqueue(LoopbackServer::Response::json(
        404,
        R"({"error":{"code":404,"message":"models/gemini-3-pro-image is not found for API )"
        R"(version v1beta, or is not supported for generateContent.","status":"NOT_FOUND"}})"));
    GeminiUpscaler upscaler(m_network);
    const auto result = waitForResult(upscaler.upscaleImage(TestPictures::small("PNG"), u"png"_s,
                                                            u"k"_s, u"gemini-3-pro-image"_s));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().unknownModel(), u"gemini-3-pro-image"_s);
    QVERIFY(result->error().errorDescription().startsWith(
        u"API error: Upscale failed: models/gemini-3-pro-image is not found"_s));
    QCOMPARE(m_server->requests().constFirst().path,
             QByteArray("/v1beta/models/gemini-3-pro-image:generateContent"));
}
