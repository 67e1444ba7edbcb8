// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "providers/geminiprovider.h"
#include "providers/geminiupscaler.h"
#include "providers/grokprovider.h"
#include "providers/openaiprovider.h"
#include "providertest.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

// velmorra-fake-services must satisfy the real clients, since the app is run against it by hand.
class TestFakeServices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void servesEveryClient();
    void failsOnRequest();
    void failsTheUpscaleOnly();
    void refusesAsTheServicesDo();

private:
    QString start(const QStringList &arguments);

    QProcess *m_process = nullptr;
};

QString TestFakeServices::start(const QStringList &arguments)
{
    m_process = new QProcess(this);
    m_process->setProgram(QStringLiteral(FAKE_SERVICES));
    m_process->setArguments(QStringList{u"--port"_s, u"0"_s} + arguments);
    // Should this test crash, the server goes with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start();
    if (!m_process->waitForStarted(5000))
        return {};
    if (!m_process->canReadLine() && !m_process->waitForReadyRead(10000))
        return {};
    while (!m_process->canReadLine() && m_process->waitForReadyRead(1000)) {
    }
    const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
    if (!line.startsWith(u"listening on http://127.0.0.1:"_s))
        return {};
    const QString base = line.mid(int(qstrlen("listening on ")));
    for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
        SettingsStore::setValue(u"apiBaseUrl_"_s + id, base);
    return base;
}

void TestFakeServices::cleanup()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        delete m_process;
        m_process = nullptr;
    }
}

void TestFakeServices::servesEveryClient()
{
    QVERIFY(!start({}).isEmpty());
    QNetworkAccessManager network;
    GeminiProvider gemini(&network);
    GrokProvider grok(&network);
    OpenAIProvider openai(&network);

    QByteArray generated;
    for (const ImageProvider *provider :
         {static_cast<const ImageProvider *>(&gemini), static_cast<const ImageProvider *>(&grok),
          static_cast<const ImageProvider *>(&openai)}) {
        const auto result =
            waitForResult(provider->generate(u"dunes"_s, u"k"_s, provider->models()[0].id));
        QVERIFY(result);
        QVERIFY2(result->ok(), describe(*result).constData());
        const QImage image = QImage::fromData(result->image().bytes);
        QCOMPARE(image.size(), QSize(1920, 1080));
        generated = result->image().bytes;
    }

    GeminiUpscaler upscaler(&network);
    const auto upscaled = waitForResult(upscaler.upscaleImage(generated, u"png"_s, u"k"_s), 30000);
    QVERIFY(upscaled);
    QVERIFY2(upscaled->ok(), describe(*upscaled).constData());
    QCOMPARE(upscaled->image().ext, u"png"_s);
    QCOMPARE(QImage::fromData(upscaled->image().bytes).size(), QSize(3840, 2160));
}

void TestFakeServices::failsOnRequest()
{
    QVERIFY(!start({u"--fail-with-status"_s, u"503"_s, u"--message"_s, u"Try later"_s}).isEmpty());
    QNetworkAccessManager network;
    GrokProvider grok(&network);
    const auto result = waitForResult(grok.generate(u"dunes"_s, u"k"_s, u"grok-imagine-image"_s));
    QVERIFY(result);
    QCOMPARE(result->error(),
             ProviderError::apiError(u"Try later"_s).withHttpStatus(503, std::nullopt));
}

void TestFakeServices::failsTheUpscaleOnly()
{
    QVERIFY(!start({u"--fail-upscale-with-status"_s, u"429"_s, u"--message"_s, u"Quota used up"_s})
                 .isEmpty());
    QNetworkAccessManager network;
    GrokProvider grok(&network);
    const auto generated =
        waitForResult(grok.generate(u"dunes"_s, u"k"_s, u"grok-imagine-image"_s));
    QVERIFY(generated);
    QVERIFY2(generated->ok(), describe(*generated).constData());
    GeminiUpscaler upscaler(&network);
    const auto upscaled =
        waitForResult(upscaler.upscaleImage(generated->image().bytes, u"jpg"_s, u"k"_s), 30000);
    QVERIFY(upscaled);
    QCOMPARE(upscaled->error(), ProviderError::apiError(u"Upscale failed: Quota used up"_s)
                                    .withDetail(StatusDetail(u"Try again in 30 s."_s))
                                    .withHttpStatus(429, std::nullopt));
}

void TestFakeServices::refusesAsTheServicesDo()
{
    QVERIFY(!start({u"--refuse"_s, u"--message"_s, u"Not this one"_s}).isEmpty());
    QNetworkAccessManager network;
    GeminiProvider gemini(&network);
    const auto refused =
        waitForResult(gemini.generate(u"dunes"_s, u"k"_s, u"gemini-2.5-flash-image"_s));
    QVERIFY(refused);
    QCOMPARE(
        refused->error(),
        ProviderError::invalidResponse(u"No image in response"_s)
            .withDetail(StatusDetail(
                u"Gemini declined to make the picture for safety reasons (IMAGE_SAFETY); try other words. Not this one"_s))
            .withHttpStatus(200, std::nullopt));
    GrokProvider grok(&network);
    const auto rejected = waitForResult(grok.generate(u"dunes"_s, u"k"_s, u"grok-imagine-image"_s));
    QVERIFY(rejected);
    QCOMPARE(rejected->error(), ProviderError::invalidResponse(u"No image in response"_s)
                                    .withDetail(StatusDetail(u"Not this one"_s))
                                    .withHttpStatus(rejected->error().httpStatus(), std::nullopt));
}

QTEST_MAIN(TestFakeServices)
#include "tst_fakeservices.moc"
