// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "providers/geminiprovider.h"
#include "providers/grokprovider.h"
#include "providers/openaiprovider.h"
#include "providertest.h"
#include "support/loopbackserver.h"
#include "support/testpictures.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
std::unique_ptr<ImageProvider> makeProvider(const QString &id, QNetworkAccessManager *network)
{
    if (id == u"gemini")
        return std::make_unique<GeminiProvider>(network, std::chrono::seconds(10));
    if (id == u"grok")
        return std::make_unique<GrokProvider>(network, std::chrono::seconds(10));
    return std::make_unique<OpenAIProvider>(network, std::chrono::seconds(10));
}

QJsonObject parseObject(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QByteArray geminiReply(const QByteArray &parts)
{
    return R"({"candidates":[{"content":{"parts":)" + parts + "}}]}";
}

QByteArray dataReply(const QByteArray &b64)
{
    return R"({"created":1,"data":[{"b64_json":)" + b64 + "}]}";
}

// A real WebP picture, as Gemini may send one.
QByteArray webpFixture()
{
    QFile file(QStringLiteral(DATA_DIR "/pictures/lossy.webp"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture lossy.webp");
    return file.readAll();
}
} // namespace

class TestProviders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offeredModelsReachTheService_data();
    void offeredModelsReachTheService();
    void request_data();
    void request();
    void unusableModelId_data();
    void unusableModelId();
    void picture_data();
    void picture();
    void failure_data();
    void failure();
    void unusablePicture_data();
    void unusablePicture();
    void withoutNetwork_data();
    void withoutNetwork();
    void unknownModel_data();
    void unknownModel();

private:
    QNetworkAccessManager *m_network = nullptr;
    LoopbackServer *m_server = nullptr;
};

void TestProviders::init()
{
    m_network = new QNetworkAccessManager(this);
    m_server = new LoopbackServer(this);
    for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
        SettingsStore::setValue(u"apiBaseUrl_"_s + id, m_server->baseUrl());
}

void TestProviders::cleanup()
{
    delete m_server;
    delete m_network;
}

void TestProviders::offeredModelsReachTheService_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("gemini") << u"gemini"_s;
    QTest::newRow("grok") << u"grok"_s;
    QTest::newRow("openai") << u"openai"_s;
}

// Whatever a picker offers, choosing it names that model in the request, unchanged.
void TestProviders::offeredModelsReachTheService()
{
    QFETCH(QString, id);
    const auto provider = makeProvider(id, m_network);
    QCOMPARE(provider->id(), id);
    const QList<ModelOption> offered = provider->models();
    QVERIFY(!offered.isEmpty());

    QStringList sent;
    for (const ModelOption &option : offered) {
        QVERIFY2(!option.label.isEmpty(), qPrintable(option.id));
        QVERIFY(waitForResult(provider->generate(u"p"_s, u"k"_s, option.id)));
        const LoopbackServer::Request &request = m_server->requests().constLast();
        if (id == u"gemini") {
            QVERIFY(request.path.startsWith("/v1beta/models/"));
            QVERIFY(request.path.endsWith(":generateContent"));
            sent.append(QString::fromUtf8(request.path.mid(15).chopped(16)));
        } else {
            sent.append(parseObject(request.body).value(u"model"_s).toString());
        }
    }
    QStringList ids;
    for (const ModelOption &option : offered)
        ids.append(option.id);
    QCOMPARE(sent, ids);
    // One entry per model: a picker must not offer the same model twice.
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size());
}

void TestProviders::request_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("keyHeader");
    QTest::addColumn<QByteArray>("keyValue");
    QTest::addColumn<QByteArray>("body");

    const QByteArray geminiBody =
        R"({"contents":[{"parts":[{"text":"a \"quiet\" lake, ünïcode"}]}],)"
        R"("generationConfig":{"responseModalities":["IMAGE"],)"
        R"("imageConfig":{"imageSize":"4K","aspectRatio":"16:9"}}})";
    QTest::newRow("gemini flash") << u"gemini"_s << u"gemini-2.5-flash-image"_s
                                  << QByteArray(
                                         "/v1beta/models/gemini-2.5-flash-image:generateContent")
                                  << QByteArray("x-goog-api-key") << QByteArray("key 1+2/3=")
                                  << geminiBody;
    QTest::newRow("gemini pro") << u"gemini"_s << u"gemini-3-pro-image-preview"_s
                                << QByteArray(
                                       "/v1beta/models/gemini-3-pro-image-preview:generateContent")
                                << QByteArray("x-goog-api-key") << QByteArray("key 1+2/3=")
                                << geminiBody;
    // The model goes into the path as it is.
    QTest::newRow("gemini unlisted model")
        << u"gemini"_s << u"models-v2/custom"_s
        << QByteArray("/v1beta/models/models-v2/custom:generateContent")
        << QByteArray("x-goog-api-key") << QByteArray("key 1+2/3=") << geminiBody;

    for (const char *model : {"grok-imagine-image", "grok-imagine-image-pro"}) {
        QTest::addRow("grok %s", model)
            << u"grok"_s << QString::fromLatin1(model) << QByteArray("/v1/images/generations")
            << QByteArray("Authorization") << QByteArray("Bearer key 1+2/3=")
            << QByteArray(R"({"model":")") + model +
                   R"(","prompt":"a \"quiet\" lake, ünïcode","response_format":"b64_json",)"
                   R"("n":1,"aspect_ratio":"16:9"})";
    }
    for (const char *model : {"gpt-image-1", "gpt-image-1.5", "gpt-image-1-mini"}) {
        QTest::addRow("openai %s", model)
            << u"openai"_s << QString::fromLatin1(model) << QByteArray("/v1/images/generations")
            << QByteArray("Authorization") << QByteArray("Bearer key 1+2/3=")
            << QByteArray(R"({"model":")") + model +
                   R"(","prompt":"a \"quiet\" lake, ünïcode","size":"1536x1024",)"
                   R"("quality":"high","output_format":"png","background":"opaque",)"
                   R"("moderation":"low"})";
    }
}

void TestProviders::request()
{
    QFETCH(QString, id);
    QFETCH(QString, model);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, keyHeader);
    QFETCH(QByteArray, keyValue);
    QFETCH(QByteArray, body);

    const auto provider = makeProvider(id, m_network);
    const auto result =
        waitForResult(provider->generate(u"a \"quiet\" lake, ünïcode"_s, u"key 1+2/3="_s, model));
    QVERIFY(result);
    QCOMPARE(m_server->requests().size(), 1);
    const LoopbackServer::Request &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header(keyHeader), keyValue);
    // The key travels in its own header only.
    const QByteArray otherKeyHeader = id == u"gemini" ? "Authorization" : "x-goog-api-key";
    QVERIFY(!request.hasHeader(otherKeyHeader));
    QVERIFY(!request.body.contains('\n'));
    QCOMPARE(parseObject(request.body), parseObject(body));
    QCOMPARE(parseObject(request.body).size(), parseObject(body).size());
}

void TestProviders::unusableModelId_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("blank") << u"gemini flash"_s;
    QTest::newRow("bad percent escape") << u"gemini%zz"_s;
    QTest::newRow("line break") << u"gemini\nflash"_s;
    QTest::newRow("brace") << u"gemini{1}"_s;
}

void TestProviders::unusableModelId()
{
    QFETCH(QString, model);
    GeminiProvider provider(m_network);
    const auto result = waitForResult(provider.generate(u"p"_s, u"k"_s, model));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error(), ProviderError::invalidResponse(u"Invalid URL"_s));
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestProviders::picture_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("ext");

    // Real pictures: what a service sends is checked to decode before it is handed on.
    const QByteArray png = TestPictures::small("PNG");
    const QByteArray jpeg = TestPictures::small("JPG");
    const QByteArray webp = webpFixture();
    const QByteArray pngText = png.toBase64();
    const QByteArray jpegText = jpeg.toBase64();
    auto inlinePart = [](const char *mime, const QByteArray &data) {
        return QByteArray(R"({"inlineData":{"mimeType":")") + mime + R"(","data":")" + data +
               R"("}})";
    };

    QTest::newRow("gemini png") << u"gemini"_s << 200
                                << geminiReply("[" + inlinePart("image/png", pngText) + "]") << png
                                << u"png"_s;
    QTest::newRow("gemini jpeg") << u"gemini"_s << 200
                                 << geminiReply("[" + inlinePart("image/jpeg", jpegText) + "]")
                                 << jpeg << u"jpg"_s;
    QTest::newRow("gemini webp is stored as jpg")
        << u"gemini"_s << 200 << geminiReply("[" + inlinePart("image/webp", webp.toBase64()) + "]")
        << webp << u"jpg"_s;
    QTest::newRow("gemini capital PNG is not png")
        << u"gemini"_s << 200 << geminiReply("[" + inlinePart("IMAGE/PNG", jpegText) + "]") << jpeg
        << u"jpg"_s;
    QTest::newRow("gemini png anywhere in the type")
        << u"gemini"_s << 200 << geminiReply("[" + inlinePart("x-apng-ish", jpegText) + "]") << jpeg
        << u"png"_s;
    QTest::newRow("gemini text part before the picture")
        << u"gemini"_s << 200
        << geminiReply(R"([{"text":"Here you go"},{"thought":true},)" +
                       inlinePart("image/png", pngText) + "]")
        << png << u"png"_s;
    QTest::newRow("gemini later pictures are ignored")
        << u"gemini"_s << 200
        << geminiReply("[" + inlinePart("image/png", pngText) + "," +
                       inlinePart("image/jpeg", jpegText) + "]")
        << png << u"png"_s;
    QTest::newRow("gemini status is not examined")
        << u"gemini"_s << 500 << geminiReply("[" + inlinePart("image/png", jpegText) + "]") << jpeg
        << u"png"_s;
    QTest::newRow("gemini error without string message is ignored")
        << u"gemini"_s << 200
        << QByteArray(R"({"error":{"message":42},"candidates":[{"content":{"parts":[)" +
                      inlinePart("image/png", jpegText) + "]}}]}")
        << jpeg << u"png"_s;
    QTest::newRow("gemini escaped Base64 text")
        << u"gemini"_s << 200
        << geminiReply("[" + inlinePart("image\\/png", "\\/9j\\u002f" + jpegText.mid(4)) + "]")
        << jpeg << u"png"_s;

    QTest::newRow("gemini integer beyond 64 bits elsewhere")
        << u"gemini"_s << 200
        << QByteArray(R"({"usageMetadata":{"totalTokenCount":123456789012345678901234567890},)"
                      R"("candidates":[{"content":{"parts":[)" +
                      inlinePart("image/png", jpegText) + "]}}]}")
        << jpeg << u"png"_s;
    QTest::newRow("gemini numbers of every form elsewhere")
        << u"gemini"_s << 200
        << QByteArray(R"({"n":[0,-0,1.5e+300,1E-400,-12.0e5,1e999,true,false,null,{}],)"
                      R"("candidates":[{"content":{"parts":[)" +
                      inlinePart("image/png", jpegText) + "]}}]}")
        << jpeg << u"png"_s;
    QTest::newRow("gemini first of repeated members counts")
        << u"gemini"_s << 200
        << QByteArray(R"({"candidates":[{"content":{"parts":[)" +
                      inlinePart("image/png", jpegText) + R"(]}}],"candidates":[]})")
        << jpeg << u"png"_s;
    QTest::newRow("grok bare") << u"grok"_s << 200 << dataReply('"' + pngText + '"') << png
                               << u"jpg"_s;
    QTest::newRow("grok data URL is stripped")
        << u"grok"_s << 200 << dataReply("\"data:image/png;base64," + pngText + '"') << png
        << u"jpg"_s;
    QTest::newRow("grok first element only")
        << u"grok"_s << 200
        << QByteArray(R"({"data":[{"b64_json":")" + jpegText + R"("},{"b64_json":"!"}]})") << jpeg
        << u"jpg"_s;
    QTest::newRow("grok error as a string is not a service error")
        << u"grok"_s << 200
        << QByteArray(R"({"error":"busy","data":[{"b64_json":")" + jpegText + R"("}]})") << jpeg
        << u"jpg"_s;
    QTest::newRow("openai") << u"openai"_s << 200 << dataReply('"' + pngText + '"') << png
                            << u"png"_s;
}

void TestProviders::picture()
{
    QFETCH(QString, id);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, ext);

    m_server->enqueue(LoopbackServer::Response::json(status, reply));
    const auto provider = makeProvider(id, m_network);
    const auto result = waitForResult(provider->generate(u"p"_s, u"k"_s, provider->models()[0].id));
    QVERIFY(result);
    if (!result->ok())
        QFAIL(qPrintable(result->error().errorDescription()));
    QCOMPARE(result->image().bytes, bytes);
    QCOMPARE(result->image().ext, ext);
}

void TestProviders::failure_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("description");

    const QByteArray json = "application/json";
    const QByteArray serviceError = R"({"error":{"code":400,"message":"Quota \"exceeded\""}})";
    const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    const QString apiError = u"API error: Quota \"exceeded\""_s;
    const QString parseFailed = u"Invalid response: Failed to parse response"_s;
    const QString noImage = u"Invalid response: No image in response"_s;
    const QString grokDecode = u"Invalid response: Failed to decode base64 image"_s;
    const QString unknownFormat = u"Invalid response: Unknown image format"_s;

    for (const char *id : {"gemini", "grok", "openai"}) {
        const QString provider = QString::fromLatin1(id);
        QTest::addRow("%s service error at 200", id)
            << provider << 200 << json << serviceError << apiError;
        QTest::addRow("%s service error at 400", id)
            << provider << 400 << json << serviceError << apiError;
        QTest::addRow("%s service error at 401", id)
            << provider << 401 << json << serviceError << apiError;
        QTest::addRow("%s service error at 500", id)
            << provider << 500 << json << serviceError << apiError;
        QTest::addRow("%s empty service message", id)
            << provider << 429 << json << QByteArray(R"({"error":{"message":""}})")
            << u"API error: "_s;
        QTest::addRow("%s error as a string", id)
            << provider << 400 << json << QByteArray(R"({"error":"bad request"})") << noImage;
        QTest::addRow("%s numeric message", id)
            << provider << 400 << json << QByteArray(R"({"error":{"message":7}})") << noImage;
        QTest::addRow("%s HTML page", id)
            << provider << 502 << QByteArray("text/html") << html << parseFailed;
        QTest::addRow("%s HTML page at 200", id)
            << provider << 200 << QByteArray("text/html") << html << parseFailed;
        QTest::addRow("%s JSON array", id)
            << provider << 200 << json << QByteArray("[{}]") << parseFailed;
        QTest::addRow("%s JSON string", id)
            << provider << 200 << json << QByteArray(R"("x")") << parseFailed;
        QTest::addRow("%s empty body", id)
            << provider << 200 << json << QByteArray() << parseFailed;
        QTest::addRow("%s truncated JSON", id)
            << provider << 200 << json << QByteArray(R"({"data":[{"b64_json":"Zm9v"})")
            << parseFailed;
        QTest::addRow("%s trailing garbage", id)
            << provider << 200 << json << QByteArray(R"({"data":[]} x)") << parseFailed;
        QTest::addRow("%s empty object", id)
            << provider << 200 << json << QByteArray("{}") << noImage;

        // Bytes that decode but are no picture are never handed on to be stored.
        const QByteArray notAPicture =
            provider == u"gemini" ? geminiReply(R"([{"inlineData":{"mimeType":"image/png",)"
                                                R"("data":"PGh0bWw+"}}])")
                                  : dataReply(R"("PGh0bWw+")");
        QTest::addRow("%s decodes to no picture", id)
            << provider << 200 << json << notAPicture << unknownFormat;
        const QByteArray empty = provider == u"gemini"
                                     ? geminiReply(R"([{"inlineData":{"mimeType":"image/png",)"
                                                   R"("data":""}}])")
                                     : dataReply(R"("")");
        QTest::addRow("%s empty picture", id) << provider << 200 << json << empty << unknownFormat;

        // The whole reply must be JSON, also where no picture is looked for.
        const struct
        {
            const char *name;
            const char *body;
        } broken[] = {
            {"bad escape", R"({"note":"a\qb","data":[]})"},
            {"raw control character", "{\"note\":\"a\tb\",\"data\":[]}"},
            {"invalid UTF-8", "{\"note\":\"\xc3\x28\",\"data\":[]}"},
            {"leading zero", R"({"n":01,"data":[]})"},
            {"bare minus", R"({"n":-,"data":[]})"},
            {"plus sign", R"({"n":+1,"data":[]})"},
            {"dot without digits", R"({"n":1.,"data":[]})"},
            {"exponent without digits", R"({"n":1e,"data":[]})"},
            {"misspelt true", R"({"b":tru,"data":[]})"},
            {"capital null", R"({"b":Null,"data":[]})"},
            {"missing colon", R"({"n" 1,"data":[]})"},
            {"trailing comma", R"({"n":[1,2,],"data":[]})"},
            {"unclosed array", R"({"n":[1,"data":[]})"},
            {"single quotes", R"({'n':1,"data":[]})"},
            {"string then a colon", R"({"note":"a":1,"data":[]})"},
        };
        for (const auto &row : broken)
            QTest::addRow("%s %s", id, row.name)
                << provider << 200 << json << QByteArray(row.body) << parseFailed;
        QTest::addRow("%s nesting beyond 1024 levels", id)
            << provider << 200 << json
            << QByteArray(R"({"n":)" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}")
            << parseFailed;
    }

    // Found by fuzzing: a string left for the parser to skip, with a colon after it, passed as a
    // key and took the rest of the document with it.
    QTest::newRow("gemini string then a colon on the path")
        << u"gemini"_s << 200 << json
        << QByteArray(R"({"candidates":[{"content":"{parts":[{"text":"Here you go"},)"
                      R"({"inlineData":{"mimeType":"image/jpeg","data":"/9j/"}}]}}]})")
        << parseFailed;
    for (const char *id : {"grok", "openai"})
        QTest::addRow("%s string then a colon on the path", id)
            << QString::fromLatin1(id) << 200 << json
            << QByteArray(R"({"data":[{"b64_json":"/9j4_json":"!"]}]})") << parseFailed;

    // Gemini's path to the picture.
    const QByteArray png = R"({"inlineData":{"mimeType":"image/png","data":"Zm9v"}})";
    QTest::newRow("gemini empty candidates")
        << u"gemini"_s << 200 << json << QByteArray(R"({"candidates":[]})") << noImage;
    QTest::newRow("gemini candidates not an array")
        << u"gemini"_s << 200 << json << QByteArray(R"({"candidates":{}})") << noImage;
    QTest::newRow("gemini candidate that is not an object")
        << u"gemini"_s << 200 << json
        << QByteArray(R"({"candidates":[{"content":{"parts":[)" + png + "]}},3]}") << noImage;
    QTest::newRow("gemini picture only in the second candidate")
        << u"gemini"_s << 200 << json
        << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"no"}]}},)"
                      R"({"content":{"parts":[)" +
                      png + "]}}]}")
        << noImage;
    QTest::newRow("gemini no content")
        << u"gemini"_s << 200 << json << QByteArray(R"({"candidates":[{"finishReason":"SAFETY"}]})")
        << noImage;
    QTest::newRow("gemini parts holding a string")
        << u"gemini"_s << 200 << json << geminiReply("[" + png + R"(,"text"])") << noImage;
    QTest::newRow("gemini empty parts")
        << u"gemini"_s << 200 << json << geminiReply("[]") << noImage;
    QTest::newRow("gemini text parts only")
        << u"gemini"_s << 200 << json << geminiReply(R"([{"text":"I cannot draw that"}])")
        << noImage;
    QTest::newRow("gemini null inlineData stops the search")
        << u"gemini"_s << 200 << json << geminiReply(R"([{"inlineData":null},)" + png + "]")
        << noImage;
    QTest::newRow("gemini undecodable first picture stops the search")
        << u"gemini"_s << 200 << json
        << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":"Zm9v!"}},)" + png + "]")
        << noImage;
    QTest::newRow("gemini data without mimeType")
        << u"gemini"_s << 200 << json << geminiReply(R"([{"inlineData":{"data":"Zm9v"}}])")
        << noImage;
    QTest::newRow("gemini mimeType without data")
        << u"gemini"_s << 200 << json << geminiReply(R"([{"inlineData":{"mimeType":"image/png"}}])")
        << noImage;
    QTest::newRow("gemini numeric data")
        << u"gemini"_s << 200 << json
        << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":5}}])") << noImage;
    QTest::newRow("gemini Base64 with a line break")
        << u"gemini"_s << 200 << json
        << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":"Zm9v\nYmFy"}}])")
        << noImage;
    QTest::newRow("gemini Base64 without padding")
        << u"gemini"_s << 200 << json
        << geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":"Zm8"}}])") << noImage;

    // The image-generation endpoints.
    for (const char *id : {"grok", "openai"}) {
        const QString provider = QString::fromLatin1(id);
        QTest::addRow("%s empty data", id)
            << provider << 200 << json << QByteArray(R"({"data":[]})") << noImage;
        QTest::addRow("%s data not an array", id)
            << provider << 200 << json << QByteArray(R"({"data":{"b64_json":"Zm9v"}})") << noImage;
        QTest::addRow("%s data holding a string", id)
            << provider << 200 << json << QByteArray(R"({"data":[{"b64_json":"Zm9v"},"x"]})")
            << noImage;
        QTest::addRow("%s only a URL", id)
            << provider << 200 << json << QByteArray(R"({"data":[{"url":"https://x/y.png"}]})")
            << noImage;
        QTest::addRow("%s numeric b64_json", id)
            << provider << 200 << json << dataReply("12") << noImage;
    }
    QTest::newRow("grok bad Base64")
        << u"grok"_s << 200 << json << dataReply(R"("Zm9v*")") << grokDecode;
    QTest::newRow("grok comma without base64 marker")
        << u"grok"_s << 200 << json << dataReply(R"("data:image/png,Zm9v")") << grokDecode;
    QTest::newRow("grok BASE64 in capitals")
        << u"grok"_s << 200 << json << dataReply(R"("data:image/png;BASE64,Zm9v")") << grokDecode;
    QTest::newRow("grok Base64 with a blank")
        << u"grok"_s << 200 << json << dataReply(R"("Zm9v YmFy")") << grokDecode;
    QTest::newRow("openai bad Base64")
        << u"openai"_s << 200 << json << dataReply(R"("Zm9v*")") << noImage;
    QTest::newRow("openai data URL is not stripped")
        << u"openai"_s << 200 << json << dataReply(R"("data:image/png;base64,Zm9v")") << noImage;
    QTest::newRow("openai Base64 with a line break")
        << u"openai"_s << 200 << json << dataReply(R"("Zm9v\r\nYmFy")") << noImage;
}

void TestProviders::failure()
{
    QFETCH(QString, id);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, reply);
    QFETCH(QString, description);

    m_server->enqueue(LoopbackServer::Response::withBody(status, contentType, reply));
    const auto provider = makeProvider(id, m_network);
    const auto result = waitForResult(provider->generate(u"p"_s, u"k"_s, provider->models()[0].id));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().errorDescription(), description);
    QVERIFY(result->error().kind() != ProviderError::Kind::NetworkError);
}

// Pictures that decode to gigabytes, or not at all, are refused before anyone stores them.
void TestProviders::unusablePicture_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("reason");

    const QByteArray bomb = TestPictures::bilevelPng({20000, 20000});
    const QByteArray claims = TestPictures::bilevelPng({100000, 100000}, false);
    const QByteArray png = TestPictures::noisePng();
    QByteArray damaged = png;
    for (qsizetype at = damaged.size() / 2; at < damaged.size() / 2 + 16; ++at)
        damaged[at] = char(~damaged.at(at));
    for (const char *id : {"gemini", "grok", "openai"}) {
        QTest::addRow("%s 20000 × 20000", id)
            << QString::fromLatin1(id) << bomb
            << u"20000 × 20000 pixels is more than 16384 on a side"_s;
        QTest::addRow("%s header claims 100000 × 100000", id)
            << QString::fromLatin1(id) << claims
            << u"100000 × 100000 pixels is more than 16384 on a side"_s;
        QTest::addRow("%s cut short", id) << QString::fromLatin1(id) << png.left(png.size() / 2)
                                          << u"its data ends before the picture does"_s;
        QTest::addRow("%s damaged", id)
            << QString::fromLatin1(id) << damaged << u"its data is damaged and does not decode"_s;
    }
}

void TestProviders::unusablePicture()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, picture);
    QFETCH(QString, reason);

    const QByteArray text = picture.toBase64();
    m_server->enqueue(LoopbackServer::Response::json(
        200, id == u"gemini" ? geminiReply(R"([{"inlineData":{"mimeType":"image/png","data":")" +
                                           text + R"("}}])")
                             : dataReply('"' + text + '"')));
    const auto provider = makeProvider(id, m_network);
    const auto result = waitForResult(provider->generate(u"p"_s, u"k"_s, provider->models()[0].id));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().kind(), ProviderError::Kind::UnusablePicture);
    QCOMPARE(result->error().errorDescription(),
             u"The service sent a picture that cannot be used: "_s + reason);
}

void TestProviders::withoutNetwork_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("gemini") << u"gemini"_s;
    QTest::newRow("grok") << u"grok"_s;
    QTest::newRow("openai") << u"openai"_s;
}

void TestProviders::withoutNetwork()
{
    QFETCH(QString, id);
    const auto provider = makeProvider(id, nullptr);
    QFuture<ImageResult> future = provider->generate(u"p"_s, u"k"_s, provider->models()[0].id);
    QVERIFY(future.isFinished());
    QCOMPARE(future.result().error().kind(), ProviderError::Kind::InvalidResponse);
    QVERIFY(!future.result().error().message().isEmpty());
}

QTEST_MAIN(TestProviders)
#include "tst_providers.moc"

void TestProviders::unknownModel_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<QString>("description");

    const QByteArray geminiGone =
        R"({"error":{"code":404,"message":"models/gemini-2.5-flash-image is not found for API )"
        R"(version v1beta, or is not supported for generateContent. Call ListModels to see the )"
        R"(list of available models and their supported methods.","status":"NOT_FOUND"}})";
    QTest::newRow("Gemini 404 NOT_FOUND naming the model")
        << u"gemini"_s << u"gemini-2.5-flash-image"_s << 404 << geminiGone << true
        << u"API error: models/gemini-2.5-flash-image is not found for API version v1beta, or "
           u"is not supported for generateContent. Call ListModels to see the list of available "
           u"models and their supported methods."_s;
    QTest::newRow("Gemini NOT_FOUND of something else")
        << u"gemini"_s << u"gemini-2.5-flash-image"_s << 404
        << QByteArray(R"({"error":{"code":404,"message":"Requested entity was not found.",)"
                      R"("status":"NOT_FOUND"}})")
        << false << u"API error: Requested entity was not found."_s;
    QTest::newRow("Gemini quota error naming the model")
        << u"gemini"_s << u"gemini-2.5-flash-image"_s << 429
        << QByteArray(R"({"error":{"code":429,"message":"Quota exceeded for )"
                      R"(gemini-2.5-flash-image","status":"RESOURCE_EXHAUSTED"}})")
        << false << u"API error: Quota exceeded for gemini-2.5-flash-image"_s;
    QTest::newRow("OpenAI model_not_found")
        << u"openai"_s << u"gpt-image-1.5"_s << 404
        << QByteArray(R"({"error":{"message":"The model `gpt-image-1.5` does not exist or you )"
                      R"(do not have access to it.","type":"invalid_request_error","param":null,)"
                      R"("code":"model_not_found"}})")
        << true
        << u"API error: The model `gpt-image-1.5` does not exist or you do not have access to "
           u"it."_s;
    QTest::newRow("OpenAI invalid size")
        << u"openai"_s << u"gpt-image-1"_s << 400
        << QByteArray(R"({"error":{"message":"Invalid size for gpt-image-1.",)"
                      R"("type":"invalid_request_error","code":"invalid_value"}})")
        << false << u"API error: Invalid size for gpt-image-1."_s;
    QTest::newRow("xAI model does not exist")
        << u"grok"_s << u"grok-imagine-image-pro"_s << 404
        << QByteArray(R"({"code":"Some requested entity was not found","error":"The model )"
                      R"(grok-imagine-image-pro does not exist or your team does not have )"
                      R"(access to it."})")
        << true << u"Invalid response: No image in response"_s;
    QTest::newRow("xAI error object")
        << u"grok"_s << u"grok-imagine-image-9"_s << 404
        << QByteArray(R"({"error":{"message":"Model 'grok-imagine-image-9' not found",)"
                      R"("type":"not_found_error","code":404}})")
        << true << u"API error: Model 'grok-imagine-image-9' not found"_s;
    QTest::newRow("xAI key refused")
        << u"grok"_s << u"grok-imagine-image"_s << 400
        << QByteArray(R"({"code":"Client specified an invalid argument",)"
                      R"("error":"Incorrect API key provided: xa***ab."})")
        << false << u"Invalid response: No image in response"_s;
}

// Only a reply that says the service does not know the very model asked for marks the error; the
// texts shown stay as they were.
void TestProviders::unknownModel()
{
    QFETCH(QString, id);
    QFETCH(QString, model);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, unknown);
    QFETCH(QString, description);

    m_server->enqueue(LoopbackServer::Response::json(status, reply));
    const auto provider = makeProvider(id, m_network);
    const auto result = waitForResult(provider->generate(u"p"_s, u"k"_s, model));
    QVERIFY(result);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().errorDescription(), description);
    QCOMPARE(result->error().unknownModel(), unknown ? model : QString());
}
