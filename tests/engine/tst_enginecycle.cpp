// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The whole cycle end to end, printed step by step: loopback stand-ins for the three services,
// real files in the session's temporary Pictures folder, the recording desktop, and then once
// more with the real GNOME backend writing to dconf on the session's private bus.
//   ctest -R tst_enginecycle -V
#include "base/settingsstore.h"
#include "engine/wallpapermanager.h"
#include "enginefixture.h"
#include "platform/desktopbackgroundfactory.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "support/testpictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace EngineFixture;
using Response = LoopbackServer::Response;

namespace {
QByteArray gradient(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(255 * x / width, 96, 255 * y / height));
    }
    return TestPictures::encoded(image, format);
}
} // namespace

class TestEngineCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeCycle();
    void onGnome();

private:
    void run(const QString &title);
    void printFolder();

    QNetworkAccessManager m_network;
    LoopbackServer m_gemini, m_grok, m_openai;
    Manager m_made;
};

void TestEngineCycle::initTestCase()
{
    QVERIFY(inTestSession());
    resetStores();
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, m_gemini.baseUrl());
    SettingsStore::setValue(u"apiBaseUrl_grok"_s, m_grok.baseUrl());
    SettingsStore::setValue(u"apiBaseUrl_openai"_s, m_openai.baseUrl());
    Keychain::save(u"gemini-test-key"_s, u"gemini"_s);
    Keychain::save(u"xai-test-key"_s, u"grok"_s);
    Keychain::save(u"openai-test-key"_s, u"openai"_s);

    // Every service answers by its own protocol; the upscale returns a larger picture.
    m_gemini.setHandler([](const LoopbackServer::Request &request) {
        const bool upscale = request.path.contains("gemini-3-pro-image-preview");
        return Response::json(
            200, geminiReply(upscale ? gradient(384, 216, "PNG") : gradient(192, 108, "PNG"),
                             u"image/png"_s));
    });
    m_grok.setHandler([](const LoopbackServer::Request &) {
        return Response::json(200, imagesReply(gradient(192, 108, "JPG")));
    });
    m_openai.setHandler([](const LoopbackServer::Request &) {
        return Response::json(200, imagesReply(gradient(192, 108, "PNG")));
    });
    m_made = makeManager(&m_network);
    qInfo("picture folder: %s", qPrintable(picturesFolder()));
}

void TestEngineCycle::run(const QString &title)
{
    WallpaperManager &manager = *m_made.manager;
    qInfo("== %s: provider %s, model %s, upscale %s", qPrintable(title),
          qPrintable(manager.resolvedProviderName()), qPrintable(manager.resolvedModelId()),
          manager.needsUpscale() ? "yes" : "no");
    RunRecorder recorder(&manager);
    connect(&manager, &WallpaperManager::isLoadingChanged, &recorder,
            [&] { qInfo("   isLoading = %s", manager.isLoading() ? "true" : "false"); });
    connect(&manager, &WallpaperManager::isErrorChanged, &recorder, [&] {
        qInfo("   status    = \"%s\"%s", qPrintable(manager.status()),
              manager.isError() ? " (error)" : "");
    });
    const int calls = int(m_made.desktop->calls.size());
    manager.generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    if (m_made.desktop->calls.size() > calls)
        qInfo("   desktop   <- %s on screen %s",
              qPrintable(QFileInfo(m_made.desktop->calls.last().filePath).fileName()),
              qPrintable(m_made.desktop->calls.last().screenName));
    qInfo("   history   = %lld picture(s)", qlonglong(manager.history().size()));
}

void TestEngineCycle::printFolder()
{
    const QFileInfoList files = QDir(picturesFolder()).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files)
        qInfo("   %s  %lld bytes", qPrintable(file.fileName()), qlonglong(file.size()));
}

void TestEngineCycle::wholeCycle()
{
    WallpaperManager &manager = *m_made.manager;
    manager.setPrompt(u"a lighthouse at dusk, long exposure"_s);

    run(u"Gemini"_s);
    QCOMPARE(manager.status(), u"Wallpaper set!"_s);

    manager.setNsfwEnabled(true);
    manager.setFourKEnabled(true);
    run(u"Grok with 4K"_s);
    QCOMPARE(manager.status(), u"Wallpaper set!"_s);
    QCOMPARE(QFileInfo(manager.history().first().toLocalFile()).suffix(), u"png"_s);

    SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    m_gemini.setHandler([](const LoopbackServer::Request &) {
        return Response::json(429, R"({"error":{"message":"quota used up"}})");
    });
    run(u"OpenAI with 4K, upscale refused"_s);
    QCOMPARE(manager.status(), u"Wallpaper set!"_s);

    Keychain::remove(u"openai"_s);
    run(u"OpenAI without its key"_s);
    QCOMPARE(manager.isError(), true);

    qInfo("== picture folder after the runs");
    printFolder();
    QCOMPARE(manager.history().size(), 3);
    QCOMPARE(m_made.desktop->calls.size(), 3);
}

void TestEngineCycle::onGnome()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);
    WallpaperManager manager(&m_network, createDesktopBackground(environment), nullptr);
    SettingsStore::remove(u"providerOverride"_s);
    manager.setNsfwEnabled(false);
    manager.setFourKEnabled(false);
    m_gemini.setHandler([](const LoopbackServer::Request &) {
        return Response::json(200, geminiReply(gradient(192, 108, "PNG"), u"image/png"_s));
    });

    qInfo("== Gemini on GNOME (dconf)");
    RunRecorder recorder(&manager);
    manager.generateAndSet();
    // gsettings, and the settings service the bus starts for it, on a machine busy with others.
    QVERIFY(recorder.waitForRunsEnded(1, 60000));
    for (const QString &step : std::as_const(recorder.steps))
        qInfo("   %s", qPrintable(step));
    QCOMPARE(manager.status(), u"Wallpaper set!"_s);

    const QString expected =
        u"'"_s + manager.history().first().toString(QUrl::FullyEncoded) + u"'"_s;
    for (const QString &key : {u"picture-uri"_s, u"picture-uri-dark"_s}) {
        QProcess gsettings;
        gsettings.start(u"gsettings"_s, {u"get"_s, u"org.gnome.desktop.background"_s, key});
        QVERIFY(gsettings.waitForFinished(30000));
        const QString value = QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
        qInfo("   gsettings %s = %s", qPrintable(key), qPrintable(value));
        QCOMPARE(value, expected);
    }
}

QTEST_MAIN(TestEngineCycle)
#include "tst_enginecycle.moc"
