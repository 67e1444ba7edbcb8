// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "providers/geminiprovider.h"
#include "providers/geminiupscaler.h"
#include "providers/grokprovider.h"
#include "providers/openaiprovider.h"
#include "providertest.h"
#include "support/loopbackserver.h"

#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTest>

using namespace Qt::StringLiterals;

// What the services say beside the fixed texts, read from replies shaped like the ones their
// documentation and published captures show (the fixtures in data/).
namespace {
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(DATA_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// 2×1 pictures, one colour each.
const QByteArray red = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4z8AARAAI/gH/"
                       "xp559wAAAABJRU5ErkJggg==";
const QByteArray blue = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGNgYPgPRAAFAgH/"
                        "wSuWnwAAAABJRU5ErkJggg==";

QByteArray inlinePart(const QByteArray &data, const QByteArray &more = {})
{
    return R"({"inlineData":{"mimeType":"image/png","data":")" + data + R"("})" + more + "}";
}

QByteArray parts(const QByteArray &list)
{
    return R"({"candidates":[{"content":{"parts":[)" + list + R"(]},"finishReason":"STOP"}]})";
}

QByteArray retryAfter(const QByteArray &delay)
{
    return R"({"error":{"code":429,"message":"Quota exceeded","status":"RESOURCE_EXHAUSTED",)"
           R"("details":[{"@type":"type.googleapis.com/google.rpc.RetryInfo","retryDelay":")" +
           delay + R"("}]}})";
}

const QString noImage = u"Invalid response: No image in response"_s;
const QString noUpscaledImage = u"Invalid response: No image in upscale response"_s;

const QString imageSafety =
    u"Gemini declined to make the picture for safety reasons (IMAGE_SAFETY); try other words. "
    u"Unable to show the generated "
    u"image. The image was filtered out because it violated Google's Generative AI Prohibited "
    u"Use policy. You will not be charged for blocked images. Try rephrasing the prompt."_s;
const QString textRefusal = u"Gemini said: I can't create images of real, identifiable people. "
                            u"I could draw an imagined lighthouse keeper instead."_s;
const QString quotaMessage =
    u"You exceeded your current quota, please check your plan and billing details. For more "
    u"information on this error, head to: https://ai.google.dev/gemini-api/docs/rate-limits."_s;

void addColumns()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    // Empty when a picture is expected, of the colour `pixel`.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QRgb>("pixel");
}

void addFailure(const char *name, int status, const QByteArray &reply, const QString &description,
                const QString &detail)
{
    QTest::newRow(name) << status << reply << description << detail << QRgb(0);
}

void addPicture(const char *name, const QByteArray &reply, QRgb pixel)
{
    QTest::newRow(name) << 200 << reply << QString() << QString() << pixel;
}

// Compares what the provider made of the row's reply.
void verifyOutcome(const std::optional<ImageResult> &result)
{
    QFETCH(QString, description);
    QFETCH(QString, detail);
    QFETCH(QRgb, pixel);
    QVERIFY(result);
    if (description.isEmpty()) {
        QVERIFY2(result->ok(), describe(*result).constData());
        QCOMPARE(QImage::fromData(result->image().bytes).pixel(0, 0), pixel);
        return;
    }
    QVERIFY(!result->ok());
    QCOMPARE(result->error().errorDescription(), description);
    QCOMPARE(result->error().detail().text(), detail);
}
} // namespace

class TestReplyDetails : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gemini_data();
    void gemini();
    void upscale_data();
    void upscale();
    void grok_data();
    void grok();
    void openai_data();
    void openai();
    void keyEchoedByTheServiceIsMasked_data();
    void keyEchoedByTheServiceIsMasked();

private:
    void answerWithRow();

    QNetworkAccessManager *m_network = nullptr;
    LoopbackServer *m_server = nullptr;
};

void TestReplyDetails::init()
{
    m_network = new QNetworkAccessManager(this);
    m_server = new LoopbackServer(this);
    for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
        SettingsStore::setValue(u"apiBaseUrl_"_s + id, m_server->baseUrl());
}

void TestReplyDetails::cleanup()
{
    delete m_server;
    delete m_network;
}

void TestReplyDetails::answerWithRow()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    m_server->enqueue(LoopbackServer::Response::json(status, reply));
}

void TestReplyDetails::gemini_data()
{
    addColumns();
    addFailure("prompt blocked for safety", 200, fixture("gemini/prompt-blocked-safety.json"),
               noImage,
               u"Gemini declined the prompt for safety reasons (SAFETY); try other words."_s);
    addFailure("prompt blocked with a message", 200, fixture("gemini/prompt-blocked-other.json"),
               noImage,
               u"Gemini declined the prompt (OTHER); try other words. The prompt could not be "
               u"submitted. This prompt "
               u"contains content that is not permitted."_s);
    addFailure("image safety", 200, fixture("gemini/finish-image-safety.json"), noImage,
               imageSafety);
    addFailure(
        "prohibited content", 200, fixture("gemini/finish-prohibited-content.json"), noImage,
        u"Gemini declined to make the picture because of prohibited content (PROHIBITED_CONTENT); try other words."_s);
    addFailure("no image, with the model's words", 200, fixture("gemini/finish-no-image.json"),
               noImage,
               u"Gemini made no picture (NO_IMAGE).\nGemini said: I can describe this scene, but I "
               u"was not able to draw it this time."_s);
    addFailure(
        "recitation", 200, fixture("gemini/finish-recitation.json"), noImage,
        u"Gemini declined to make the picture because it would copy existing work (RECITATION); try other words."_s);
    addFailure("refusal in text parts only", 200, fixture("gemini/text-only-refusal.json"), noImage,
               textRefusal);
    addFailure("refusal beside an undecodable picture", 200,
               parts(R"({"text":"Only this."},)" + inlinePart("Zm9v!")), noImage,
               u"Gemini said: Only this."_s);
    addFailure("unknown finish reason", 200,
               R"({"candidates":[{"finishReason":"SOMETHING_NEW","finishMessage":"Later."}]})",
               noImage, u"Gemini made no picture (SOMETHING_NEW). Later."_s);

    addFailure("quota with a retry delay", 429, fixture("gemini/quota-429.json"),
               u"API error: "_s + quotaMessage, u"Try again in 30 s."_s);
    addFailure("retry delay with decimals", 429, retryAfter("2.463586755s"),
               u"API error: Quota exceeded"_s, u"Try again in 3 s."_s);
    addFailure("retry delay of minutes", 429, retryAfter("600s"), u"API error: Quota exceeded"_s,
               u"Try again in 10 min."_s);
    addFailure("retry delay of hours", 429, retryAfter("37025.723541104s"),
               u"API error: Quota exceeded"_s, u"Try again in 10 h 18 min."_s);
    addFailure("retry delay not a duration", 429, retryAfter("soon"),
               u"API error: Quota exceeded"_s, QString());
    addFailure("retry delay of the longest wait told", 429, retryAfter("31622400s"),
               u"API error: Quota exceeded"_s, u"Try again in 8784 h."_s);
    addFailure("retry delay beyond the longest wait", 429, retryAfter("31622400.5s"),
               u"API error: Quota exceeded"_s, QString());
    // Far past 64 bits: once converted to an integer as it came.
    addFailure("retry delay past 64 bits", 429, retryAfter("4666666666666666665670s"),
               u"API error: Quota exceeded"_s, QString());
    addFailure("service error without a hint", 400, fixture("gemini/invalid-key-400.json"),
               u"API error: API key not valid. Please pass a valid API key."_s, QString());

    // Gemini 3 sends drafts of its thinking phase as parts marked "thought": true.
    addPicture("thought drafts are passed over", fixture("gemini/thought-drafts.json"),
               qRgb(0, 0, 255));
    addPicture("a part marked as no thought counts",
               parts(inlinePart(red, R"(,"thought":false)") + "," + inlinePart(blue)),
               qRgb(255, 0, 0));
    addPicture("only the boolean marks a thought",
               parts(inlinePart(red, R"(,"thought":"true")") + "," + inlinePart(blue)),
               qRgb(255, 0, 0));
    addFailure("a thought holding the only picture", 200,
               parts(inlinePart(red, R"(,"thought":true)")), noImage, QString());
    addFailure("a thought's words are not shown", 200,
               parts(R"({"text":"Thinking about the prompt.","thought":true})"), noImage,
               QString());
}

void TestReplyDetails::gemini()
{
    answerWithRow();
    GeminiProvider provider(m_network, std::chrono::seconds(10));
    verifyOutcome(waitForResult(provider.generate(u"p"_s, u"k"_s, u"gemini-2.5-flash-image"_s)));
}

// The upscale reads its reply as the provider does, with texts of its own.
void TestReplyDetails::upscale_data()
{
    addColumns();
    addFailure("quota with a retry delay", 429, fixture("gemini/quota-429.json"),
               u"API error: Upscale failed: "_s + quotaMessage, u"Try again in 30 s."_s);
    addFailure("retry delay past 64 bits", 429, retryAfter("4666666666666666665670s"),
               u"API error: Upscale failed: Quota exceeded"_s, QString());
    addFailure("image safety", 200, fixture("gemini/finish-image-safety.json"), noUpscaledImage,
               imageSafety);
    addFailure("refusal in text parts only", 200, fixture("gemini/text-only-refusal.json"),
               noUpscaledImage, textRefusal);
    addPicture("thought drafts are passed over", fixture("gemini/thought-drafts.json"),
               qRgb(0, 0, 255));
}

void TestReplyDetails::upscale()
{
    answerWithRow();
    GeminiUpscaler upscaler(m_network, std::chrono::seconds(10));
    verifyOutcome(
        waitForResult(upscaler.upscaleImage(QByteArray::fromBase64(red), u"png"_s, u"k"_s)));
}

void TestReplyDetails::grok_data()
{
    addColumns();
    addFailure("wrong key", 400, fixture("grok/invalid-key-400.json"), noImage,
               u"Incorrect API key provided: xa***ab. You can obtain an API key from "
               u"https://console.x.ai."_s);
    addFailure("no permission or no credits", 403, fixture("grok/no-credits-403.json"), noImage,
               u"Your team does not have permission to use this model, or has used all of its "
               u"credits. Ask your team admin to grant access, or buy credits on "
               u"https://console.x.ai."_s);
    addFailure("rate limit", 429, fixture("grok/rate-limit-429.json"), noImage,
               u"Too many requests: your team has reached its rate limit for grok-imagine-image. "
               u"Please slow down."_s);
    addFailure("unsupported argument", 400, fixture("grok/unsupported-argument-400.json"), noImage,
               u"Argument not supported on this model: aspect_ratio"_s);
    addFailure("only the code", 429, R"({"code":"Some resource has been exhausted","error":""})",
               noImage, u"Some resource has been exhausted"_s);
    addFailure(
        "held back by moderation", 200, fixture("grok/moderated-200.json"),
        u"Invalid response: Unknown image format"_s,
        u"The service declined the prompt, its moderation held the picture back; try other words."_s);
    // "block_reason" is set when input moderation refused the prompt; nothing was made.
    addFailure("prompt blocked by input moderation", 200, fixture("grok/input-blocked-200.json"),
               noImage,
               u"The service declined the prompt; try other words. Its moderation said: The prompt "
               u"was flagged by input moderation."_s);
    addFailure("no block reason", 200, R"({"block_reason":null,"data":[]})", noImage, QString());
    addFailure(
        "held back by moderation, no picture text", 200,
        R"({"data":[{"respect_moderation":false}]})", noImage,
        u"The service declined the prompt, its moderation held the picture back; try other words."_s);
    addFailure("an error object stays the service's message", 401,
               R"({"error":{"message":"Invalid API key provided","type":"authentication_error"}})",
               u"API error: Invalid API key provided"_s, QString());
    addPicture("a picture that passed moderation",
               R"({"data":[{"b64_json":")" + blue + R"(","respect_moderation":true}]})",
               qRgb(0, 0, 255));
}

void TestReplyDetails::grok()
{
    answerWithRow();
    GrokProvider provider(m_network, std::chrono::seconds(10));
    verifyOutcome(waitForResult(provider.generate(u"p"_s, u"k"_s, u"grok-imagine-image"_s)));
}

// OpenAI's error object carries the service's own message, which is the text shown.
void TestReplyDetails::openai_data()
{
    addColumns();
    addFailure("wrong key", 401, fixture("openai/invalid-key-401.json"),
               u"API error: Incorrect API key provided: sk-abc***wxyz. You can find your API key "
               u"at https://platform.openai.com/account/api-keys."_s,
               QString());
    addFailure("moderation", 400, fixture("openai/moderation-blocked-400.json"),
               u"API error: Your request was rejected by the safety system. If you believe this "
               u"is an error, contact us at help.openai.com and include the request ID "
               u"req_0123456789abcdef. safety_violations=[violence]."_s,
               QString());
    addFailure("rate limit", 429, fixture("openai/rate-limit-429.json"),
               u"API error: Rate limit reached for gpt-image-1 in organization org-example on "
               u"images per minute (IPM): Limit 5, Used 5, Requested 1. Please try again in 12s."_s,
               QString());
    addFailure("prompt too long", 400, fixture("openai/prompt-too-long-400.json"),
               u"API error: Invalid 'prompt': string too long. Expected a string with maximum "
               u"length 32000, but got a string with length 40000 instead."_s,
               QString());
    // A compatible gateway in front of another service may answer in that service's form.
    addFailure("a string error from a gateway", 400, fixture("grok/invalid-key-400.json"), noImage,
               u"Incorrect API key provided: xa***ab. You can obtain an API key from "
               u"https://console.x.ai."_s);
}

void TestReplyDetails::openai()
{
    answerWithRow();
    OpenAIProvider provider(m_network, std::chrono::seconds(10));
    verifyOutcome(waitForResult(provider.generate(u"p"_s, u"k"_s, u"gpt-image-1"_s)));
}

void TestReplyDetails::keyEchoedByTheServiceIsMasked_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("xAI string error") << u"grok"_s
                                      << QByteArray(R"({"code":"x","error":"Incorrect API key )"
                                                    R"(provided: %KEY%."})");
    QTest::newRow("Gemini block message")
        << u"gemini"_s
        << QByteArray(
               R"({"promptFeedback":{"blockReason":"OTHER","blockReasonMessage":"key %KEY%"}})");
    QTest::newRow("Gemini finish message and words")
        << u"gemini"_s
        << QByteArray(R"({"candidates":[{"finishReason":"NO_IMAGE","finishMessage":"%KEY%",)"
                      R"("content":{"parts":[{"text":"your key is %KEY%"}]}}]})");
}

// A proxy or a service may repeat the key it was sent; a detail never shows it.
void TestReplyDetails::keyEchoedByTheServiceIsMasked()
{
    QFETCH(QString, provider);
    QFETCH(QByteArray, reply);
    const QString key = u"xai-0123456789abcdefSECRET"_s;
    m_server->setHandler([reply, key](const LoopbackServer::Request &) {
        return LoopbackServer::Response::json(400,
                                              QByteArray(reply).replace("%KEY%", key.toUtf8()));
    });
    std::optional<ImageResult> result;
    if (provider == u"grok")
        result =
            waitForResult(GrokProvider(m_network).generate(u"p"_s, key, u"grok-imagine-image"_s));
    else
        result = waitForResult(
            GeminiProvider(m_network).generate(u"p"_s, key, u"gemini-2.5-flash-image"_s));
    QVERIFY(result);
    QVERIFY(!result->ok());
    const QString detail = result->error().detail().text();
    QVERIFY2(!detail.isEmpty(), describe(*result).constData());
    QVERIFY2(!detail.contains(key), qPrintable(detail));
    QVERIFY(detail.contains(QString(8, QChar(0x2022))));
    QVERIFY(!result->error().errorDescription().contains(key));
}

QTEST_MAIN(TestReplyDetails)
#include "tst_replydetails.moc"
