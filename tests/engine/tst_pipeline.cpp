// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "engine/generationschedule.h"
#include "engine/historymodel.h"
#include "engine/providerchoice.h"
#include "engine/wallpapermanager.h"
#include "enginefixture.h"
#include "providers/imageprovider.h"
#include "storage/keychain.h"
#include "storage/thumbnailcache.h"
#include "support/loopbackserver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace EngineFixture;

namespace {
using Response = LoopbackServer::Response;

const QByteArray kGeminiPath = "/v1beta/models/gemini-2.5-flash-image:generateContent";
const QByteArray kUpscalePath = "/v1beta/models/gemini-3-pro-image-preview:generateContent";
const QByteArray kImagesPath = "/v1/images/generations";

QByteArray picture(const char *format, Qt::GlobalColor colour)
{
    QImage image(32, 18, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList storedFiles()
{
    return QDir(picturesFolder()).entryList(QDir::Files | QDir::Hidden);
}

// A desktop whose call is abandoned without an answer.
class AbandoningDesktop final : public DesktopBackground
{
public:
    QString name() const override { return u"abandoning"_s; }
    QFuture<DesktopOutcome> setPicture(const QString &, const QString &) override
    {
        QPromise<DesktopOutcome> promise;
        promise.start();
        return promise.future(); // the promise goes away unfinished: the future is cancelled
    }
};

// The model a request names: in the path for Gemini, in the body for the others.
QString sentModel(const LoopbackServer::Request &request)
{
    if (request.path.startsWith("/v1beta/models/"))
        return QString::fromUtf8(request.path.mid(15).chopped(16));
    return QJsonDocument::fromJson(request.body).object().value(u"model"_s).toString();
}

QByteArray geminiNotFound(const QString &model)
{
    return R"({"error":{"code":404,"message":"models/)" + model.toUtf8() +
           R"( is not found for API version v1beta, or is not supported for generateContent. )"
           R"(Call ListModels to see the list of available models and their supported )"
           R"(methods.","status":"NOT_FOUND"}})";
}

QString bodyPrompt(const LoopbackServer::Request &request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (body.contains(u"prompt"_s))
        return body.value(u"prompt"_s).toString();
    return body[u"contents"_s][0][u"parts"_s][0][u"text"_s].toString();
}
} // namespace

class TestPipeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(inTestSession()); }
    void init();
    void cleanup();

    void fullRunPerProvider_data();
    void fullRunPerProvider();
    void upscalesTo4K_data();
    void upscalesTo4K();
    void failedUpscaleKeepsTheOriginal_data();
    void failedUpscaleKeepsTheOriginal();
    void noGeminiKeyAtUpscaleTimeSkipsSilently_data();
    void noGeminiKeyAtUpscaleTimeSkipsSilently();
    void providerFailures_data();
    void providerFailures();
    void missingProviderKey_data();
    void missingProviderKey();
    void storingFailure_data();
    void storingFailure();
    void sharedPictureFolderIsSetFromAPrivateCopy();
    void desktopFailureKeepsTheFile();
    void abandonedDesktopCallStillEndsTheRun();
    void inputsEditedWhileRunWaitsDoNotChangeIt();
    void overlappingRunsEachStoreTheirPicture();
    void applyingFromTheGalleryDuringARunLeavesItBusy();
    void detailOfTheOutcome_data();
    void detailOfTheOutcome();
    void nextStatusWithoutDetailClearsIt();
    void detailNeverShowsAKey();
    void retiredModel_data();
    void retiredModel();
    void retiredUpscaleModel();
    void modelSent_data();
    void modelSent();
    void detailSaysWhatToDo_data();
    void detailSaysWhatToDo();
    void cancelStopsTheRun_data();
    void cancelStopsTheRun();
    void cancelAfterTheRunDoesNothing();

private:
    WallpaperManager &manager() { return *m_made.manager; }

    QNetworkAccessManager m_network;
    std::unique_ptr<LoopbackServer> m_gemini, m_grok, m_openai;
    Manager m_made;
};

void TestPipeline::init()
{
    resetStores();
    m_gemini = std::make_unique<LoopbackServer>();
    m_grok = std::make_unique<LoopbackServer>();
    m_openai = std::make_unique<LoopbackServer>();
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, m_gemini->baseUrl());
    SettingsStore::setValue(u"apiBaseUrl_grok"_s, m_grok->baseUrl());
    SettingsStore::setValue(u"apiBaseUrl_openai"_s, m_openai->baseUrl());
    m_made = makeManager(&m_network);
    QVERIFY(QSignalSpy(&manager(), &WallpaperManager::historyListed).wait());
    manager().setPrompt(u"a lighthouse at dusk"_s);
}

void TestPipeline::cleanup()
{
    m_made = {};
    m_gemini.reset();
    m_grok.reset();
    m_openai.reset();
}

void TestPipeline::fullRunPerProvider_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("mimeType"); // Gemini only
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("Gemini PNG") << "gemini"
                                << "image/png"
                                << "png" << kGeminiPath;
    QTest::newRow("Gemini JPEG") << "gemini"
                                 << "image/jpeg"
                                 << "jpg" << kGeminiPath;
    QTest::newRow("Grok") << "grok" << QString() << "jpg" << kImagesPath;
    QTest::newRow("OpenAI") << "openai" << QString() << "png" << kImagesPath;
}

void TestPipeline::fullRunPerProvider()
{
    QFETCH(QString, provider);
    QFETCH(QString, mimeType);
    QFETCH(QString, ext);
    QFETCH(QByteArray, path);

    const QByteArray bytes = picture(ext == u"png" ? "PNG" : "JPG", Qt::darkCyan);
    LoopbackServer *server = m_gemini.get();
    if (provider == u"grok") {
        manager().setNsfwEnabled(true);
        server = m_grok.get();
    } else if (provider == u"openai") {
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
        server = m_openai.get();
    }
    server->enqueue(Response::json(200, provider == u"gemini" ? geminiReply(bytes, mimeType)
                                                              : imagesReply(bytes)));
    Keychain::save(u"key-"_s + provider, provider);
    QCOMPARE(manager().resolvedProviderId(), provider);

    // The stored picture is added without another listing of the folder.
    QSignalSpy listed(&manager(), &WallpaperManager::historyListed);
    RunRecorder recorder(&manager());
    QList<bool> canGenerateWhileBusy;
    connect(&manager(), &WallpaperManager::isLoadingChanged, this, [&] {
        if (manager().isLoading())
            canGenerateWhileBusy.append(manager().canGenerate());
    });
    manager().generateAndSet();
    QCOMPARE(manager().isLoading(), true);
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(), u"Wallpaper set!"_s, u"idle"_s}));
    QCOMPARE(canGenerateWhileBusy, QList<bool>{false});
    QCOMPARE(manager().isError(), false);

    QCOMPARE(server->requests().size(), 1);
    QCOMPARE(server->requests().first().path, path);
    QCOMPARE(bodyPrompt(server->requests().first()), u"a lighthouse at dusk"_s);

    QCOMPARE(manager().history().size(), 1);
    const QString file = manager().history().first().toLocalFile();
    QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(picturesFolder()).absoluteFilePath());
    QVERIFY2(QFileInfo(file).fileName().startsWith(u"wallpaper_"_s), qPrintable(file));
    QCOMPARE(QFileInfo(file).suffix(), ext);
    QCOMPARE(readFile(file), bytes);
    // The folder holds that one picture and nothing else; the history and the gallery's rows
    // are that file.
    const QStringList entries = folderEntries();
    QCOMPARE(entries, QStringList{QFileInfo(file).fileName()});
    const QList<QUrl> onDisk{QUrl::fromLocalFile(picturesFolder() + u'/' + entries.first())};
    QCOMPARE(manager().history(), onDisk);
    QCOMPARE(rowsShown(*manager().historyModel()), onDisk);
    QCOMPARE(listed.size(), 0);

    QCOMPARE(m_made.desktop->calls.size(), 1);
    QCOMPARE(m_made.desktop->calls.first().filePath, file);
    QCOMPARE(m_made.desktop->calls.first().screenName, QGuiApplication::primaryScreen()->name());

    // Its thumbnails come from the bytes the run had, written beside the run (off its thread).
    const qint64 mtime = ThumbnailCache::modificationTime(file).value_or(-1);
    for (const auto size : {ThumbnailCache::Size::Normal, ThumbnailCache::Size::Large,
                            ThumbnailCache::Size::XLarge}) {
        QTRY_VERIFY(!ThumbnailCache::load(file, size, mtime).isNull());
        const QImage thumbnail = ThumbnailCache::load(file, size, mtime);
        const QColor centre = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        QVERIFY2(qAbs(centre.red() - QColor(Qt::darkCyan).red()) < 16 &&
                     qAbs(centre.green() - QColor(Qt::darkCyan).green()) < 16,
                 qPrintable(centre.name()));
    }
}

void TestPipeline::upscalesTo4K_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("upscaledMime");
    QTest::addColumn<QString>("ext");

    QTest::newRow("Grok, upscaled to PNG") << "grok"
                                           << "image/png"
                                           << "png";
    QTest::newRow("OpenAI, upscaled to JPEG") << "openai"
                                              << "image/jpeg"
                                              << "jpg";
}

void TestPipeline::upscalesTo4K()
{
    QFETCH(QString, provider);
    QFETCH(QString, upscaledMime);
    QFETCH(QString, ext);

    const QByteArray original = picture(provider == u"grok" ? "JPG" : "PNG", Qt::darkRed);
    const QByteArray upscaled = picture(ext == u"png" ? "PNG" : "JPG", Qt::darkGreen);
    LoopbackServer *server = provider == u"grok" ? m_grok.get() : m_openai.get();
    if (provider == u"grok")
        manager().setNsfwEnabled(true);
    else
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    manager().setFourKEnabled(true);
    server->enqueue(Response::json(200, imagesReply(original)));
    m_gemini->enqueue(Response::json(200, geminiReply(upscaled, upscaledMime)));
    Keychain::save(u"provider-key"_s, provider);
    Keychain::save(u"gemini-key"_s, u"gemini"_s);
    QVERIFY(manager().needsUpscale());

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps, (QStringList{u"loading"_s, QString(), u"Upscaling to 4K..."_s,
                                          u"Wallpaper set!"_s, u"idle"_s}));
    QCOMPARE(m_gemini->requests().size(), 1);
    const LoopbackServer::Request &request = m_gemini->requests().first();
    QCOMPARE(request.path, kUpscalePath);
    QCOMPARE(request.header("x-goog-api-key"), "gemini-key");
    const QJsonObject sent = QJsonDocument::fromJson(request.body)
                                 .object()[u"contents"_s][0][u"parts"_s][1][u"inlineData"_s]
                                 .toObject();
    QCOMPARE(sent[u"mimeType"_s].toString(),
             provider == u"grok" ? u"image/jpeg"_s : u"image/png"_s);
    QCOMPARE(QByteArray::fromBase64(sent[u"data"_s].toString().toLatin1()), original);

    QCOMPARE(manager().history().size(), 1);
    const QString file = manager().history().first().toLocalFile();
    QCOMPARE(QFileInfo(file).suffix(), ext);
    QCOMPARE(readFile(file), upscaled);
    QCOMPARE(m_made.desktop->calls.size(), 1);
    QCOMPARE(m_made.desktop->calls.first().filePath, file);
}

void TestPipeline::failedUpscaleKeepsTheOriginal_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("notice");

    const QString prefix = u"Upscale failed, using original — "_s;
    QTest::newRow("service error") << 429 << QByteArray(R"({"error":{"message":"quota used up"}})")
                                   << prefix + u"API error: Upscale failed: quota used up"_s;
    QTest::newRow("HTML page") << 502 << QByteArray("<html>Bad gateway</html>")
                               << prefix + u"Invalid response: Failed to parse upscale response"_s;
    QTest::newRow("no picture") << 200 << QByteArray(R"({"candidates":[]})")
                                << prefix + u"Invalid response: No image in upscale response"_s;
}

void TestPipeline::failedUpscaleKeepsTheOriginal()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, notice);

    const QByteArray original = picture("JPG", Qt::darkBlue);
    manager().setNsfwEnabled(true);
    manager().setFourKEnabled(true);
    m_grok->enqueue(Response::json(200, imagesReply(original)));
    m_gemini->enqueue(status == 502 ? Response::withBody(status, "text/html", reply)
                                    : Response::json(status, reply));
    Keychain::save(u"x"_s, u"grok"_s);
    Keychain::save(u"g"_s, u"gemini"_s);

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps, (QStringList{u"loading"_s, QString(), u"Upscaling to 4K..."_s, notice,
                                          u"Wallpaper set!"_s, u"idle"_s}));
    QCOMPARE(manager().history().size(), 1);
    const QString file = manager().history().first().toLocalFile();
    QCOMPARE(QFileInfo(file).suffix(), u"jpg"_s);
    QCOMPARE(readFile(file), original);
    QCOMPARE(m_made.desktop->calls.size(), 1);
}

void TestPipeline::noGeminiKeyAtUpscaleTimeSkipsSilently_data()
{
    QTest::addColumn<bool>("removedDuringRun");

    QTest::newRow("never stored") << false;
    QTest::newRow("removed while Grok works") << true;
}

void TestPipeline::noGeminiKeyAtUpscaleTimeSkipsSilently()
{
    QFETCH(bool, removedDuringRun);

    const QByteArray original = picture("JPG", Qt::darkMagenta);
    manager().setNsfwEnabled(true);
    manager().setFourKEnabled(true);
    Keychain::save(u"x"_s, u"grok"_s);
    if (removedDuringRun)
        Keychain::save(u"g"_s, u"gemini"_s);
    m_grok->setHandler([&](const LoopbackServer::Request &) {
        Keychain::remove(u"gemini"_s);
        return Response::json(200, imagesReply(original));
    });

    RunRecorder recorder(&manager());
    manager().generateAndSet(); // a tick does not check for missing keys either
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(), u"Wallpaper set!"_s, u"idle"_s}));
    QCOMPARE(m_gemini->requests().size(), 0);
    QCOMPARE(manager().history().size(), 1);
    QCOMPARE(readFile(manager().history().first().toLocalFile()), original);
    QCOMPARE(QFileInfo(manager().history().first().toLocalFile()).suffix(), u"jpg"_s);
}

void TestPipeline::providerFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply"); // empty: the connection is refused
    QTest::addColumn<QString>("message");

    QTest::newRow("service error, 500")
        << 500 << QByteArray(R"({"error":{"message":"content policy"}})")
        << u"API error: content policy"_s;
    QTest::newRow("service error, 200")
        << 200 << QByteArray(R"({"error":{"message":"content policy"}})")
        << u"API error: content policy"_s;
    QTest::newRow("HTML page") << 502 << QByteArray("<html>Bad gateway</html>")
                               << u"Invalid response: Failed to parse response"_s;
    QTest::newRow("no picture") << 200 << QByteArray(R"({"candidates":[]})")
                                << u"Invalid response: No image in response"_s;
    QTest::newRow("refused") << 0 << QByteArray() << u"Network error: "_s;
}

void TestPipeline::providerFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);

    Keychain::save(u"g"_s, u"gemini"_s);
    if (reply.isEmpty())
        m_gemini->close();
    else
        m_gemini->enqueue(Response::json(status, reply));

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps.size(), 4);
    QCOMPARE(recorder.steps.mid(0, 2), (QStringList{u"loading"_s, QString()}));
    QVERIFY2(recorder.steps.at(2).startsWith(message) && recorder.steps.at(2).endsWith(u" [error]"),
             qPrintable(recorder.steps.at(2)));
    if (!reply.isEmpty())
        QCOMPARE(recorder.steps.at(2), message + u" [error]"_s);
    QCOMPARE(recorder.steps.at(3), u"idle"_s);
    QCOMPARE(storedFiles(), QStringList());
    QCOMPARE(manager().history(), QList<QUrl>());
    QCOMPARE(m_made.desktop->calls.size(), 0);
}

void TestPipeline::missingProviderKey_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("name");

    QTest::newRow("Gemini") << "gemini"
                            << "Gemini";
    QTest::newRow("Grok") << "grok"
                          << "Grok";
    QTest::newRow("OpenAI") << "openai"
                            << "OpenAI";
}

void TestPipeline::missingProviderKey()
{
    QFETCH(QString, provider);
    QFETCH(QString, name);
    manager().setNsfwEnabled(provider == u"grok");
    if (provider == u"openai")
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    // The other services' keys do not stand in.
    for (const QString &other : {u"gemini"_s, u"grok"_s, u"openai"_s}) {
        if (other != provider)
            Keychain::save(u"k"_s, other);
    }

    RunRecorder recorder(&manager());
    manager().generateAndSet();

    // Decided before anything is sent, within the call.
    QCOMPARE(manager().isLoading(), false);
    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(),
                          u"Missing "_s + name + u" API key — open Settings (Ctrl+,) [error]"_s,
                          u"idle"_s}));
    QTest::qWait(50);
    QCOMPARE(m_gemini->requests().size() + m_grok->requests().size() + m_openai->requests().size(),
             0);
}

void TestPipeline::storingFailure_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("reason");
    // Neither needs privileges: both fail as root too.
    QTest::newRow("a file where the folder should be") << u"file"_s << u"Not a directory"_s;
    QTest::newRow("file size limit") << u"size limit"_s << u"File too large"_s;
}

void TestPipeline::storingFailure()
{
    QFETCH(QString, blocker);
    QFETCH(QString, reason);
    struct rlimit previous = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto restore = qScopeGuard([previous] {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    Keychain::save(u"g"_s, u"gemini"_s);
    if (blocker == u"file") {
        // A regular file where the picture folder should be: no folder can be made, even as root.
        QVERIFY(QDir(picturesFolder()).removeRecursively()); // the manager listed it at start
        QFile file(picturesFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
    }
    m_gemini->enqueue(Response::json(200, geminiReply(picture("PNG", Qt::gray), u"image/png"_s)));

    RunRecorder recorder(&manager());
    QStringList details;
    connect(&manager(), &WallpaperManager::statusDetailChanged, this,
            [&] { details.append(manager().statusDetail()); });
    if (blocker == u"size limit") {
        // Any write past 16 bytes fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = previous;
        small.rlim_cur = 16;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    ::setrlimit(RLIMIT_FSIZE, &previous);

    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(), u"Failed to save image [error]"_s, u"idle"_s}));
    // The specified words stay; beneath them, where and why.
    QCOMPARE(manager().statusDetail(),
             u"Could not write the picture in %1: %2"_s.arg(picturesFolder(), reason));
    QCOMPARE(manager().history(), QList<QUrl>());
    QCOMPARE(m_made.desktop->calls.size(), 0);
    if (blocker == u"file")
        QVERIFY(QFileInfo(picturesFolder()).isFile());
    else
        QCOMPARE(QDir(picturesFolder())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
}

void TestPipeline::sharedPictureFolderIsSetFromAPrivateCopy()
{
    // The picture folder leads to one that every user may write to, where another user could
    // swap a picture between its storing and the desktop reading it.
    const QString shared = QDir::homePath() + u"/shared-pictures"_s;
    QVERIFY(QDir(picturesFolder()).removeRecursively());
    QVERIFY(QDir().mkpath(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    QVERIFY(QFile::link(shared, picturesFolder()));
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(picturesFolder());
        QDir(shared).removeRecursively();
    });
    Keychain::save(u"g"_s, u"gemini"_s);
    const QByteArray first = picture("PNG", Qt::darkBlue);
    const QByteArray second = picture("PNG", Qt::darkRed);
    m_gemini->enqueue(Response::json(200, geminiReply(first, u"image/png"_s)));
    m_gemini->enqueue(Response::json(200, geminiReply(second, u"image/png"_s)));

    const QString copies = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           u"/Velmorra/desktop"_s;
    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(manager().status(), u"Wallpaper set!"_s);
    const QString warning = u"The picture folder %1 leads to %2, which other users can write to: "
                            u"they could change or replace its pictures. New pictures are set "
                            u"from a private copy in %3."_s.arg(
                                picturesFolder(), QFileInfo(shared).canonicalFilePath(), copies);
    QCOMPARE(manager().statusDetail(), warning);
    // Listed where it was stored; the desktop got the same bytes from a folder of the user's.
    QCOMPARE(manager().history().size(), 1);
    const QString stored = manager().history().first().toLocalFile();
    QCOMPARE(QFileInfo(stored).absolutePath(), picturesFolder());
    QCOMPARE(readFile(shared + u'/' + QFileInfo(stored).fileName()), first);
    QCOMPARE(m_made.desktop->calls.size(), 1);
    const QString applied = m_made.desktop->calls.first().filePath;
    QCOMPARE(QFileInfo(applied).absolutePath(), copies);
    QCOMPARE(readFile(applied), first);
    QCOMPARE(QFileInfo(QFileInfo(applied).absolutePath()).permissions() & 0x0077, 0);
    // The gallery marks the picture it lists.
    QCOMPARE(manager().desktopPicture(), manager().history().first());

    // Said once: the next run's status comes without it; the copy before the newest goes.
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(2));
    QCOMPARE(manager().status(), u"Wallpaper set!"_s);
    QCOMPARE(manager().statusDetail(), QString());
    QCOMPARE(readFile(m_made.desktop->calls.at(1).filePath), second);
    QVERIFY(QFile::exists(applied));
    QCOMPARE(QDir(QFileInfo(applied).absolutePath()).entryList(QDir::Files).size(), 2);
}

void TestPipeline::desktopFailureKeepsTheFile()
{
    m_made.desktop->answer = DesktopOutcome::failure(u"the desktop refused the picture"_s);
    Keychain::save(u"g"_s, u"gemini"_s);
    m_gemini->enqueue(Response::json(200, geminiReply(picture("PNG", Qt::gray), u"image/png"_s)));

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(),
                          u"Failed: the desktop refused the picture [error]"_s, u"idle"_s}));
    QCOMPARE(m_made.desktop->calls.size(), 1);
    QCOMPARE(manager().history().size(), 1);
    QVERIFY(QFile::exists(manager().history().first().toLocalFile()));
}

void TestPipeline::abandonedDesktopCallStillEndsTheRun()
{
    WallpaperManager manager(&m_network, std::make_unique<AbandoningDesktop>(), nullptr);
    manager.setPrompt(u"fog"_s);
    Keychain::save(u"g"_s, u"gemini"_s);
    m_gemini->enqueue(Response::json(200, geminiReply(picture("PNG", Qt::gray), u"image/png"_s)));

    RunRecorder recorder(&manager);
    manager.generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(), u"Failed: the desktop did not answer [error]"_s,
                          u"idle"_s}));
    QCOMPARE(manager.history().size(), 1);
}

void TestPipeline::inputsEditedWhileRunWaitsDoNotChangeIt()
{
    manager().setNsfwEnabled(true);
    manager().setFourKEnabled(true);
    Keychain::save(u"x"_s, u"grok"_s);
    Keychain::save(u"g"_s, u"gemini"_s);
    const QByteArray original = picture("JPG", Qt::yellow);
    m_grok->setHandler([&](const LoopbackServer::Request &) {
        // The user types on and switches 4K off while Grok works.
        manager().setPrompt(u"a different picture"_s);
        manager().setFourKEnabled(false);
        return Response::json(200, imagesReply(original));
    });
    m_gemini->enqueue(Response::json(200, geminiReply(picture("PNG", Qt::green), u"image/png"_s)));

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(bodyPrompt(m_grok->requests().first()), u"a lighthouse at dusk"_s);
    QCOMPARE(m_gemini->requests().size(), 1); // the upscale decided at the start still runs
    QVERIFY(recorder.steps.contains(u"Upscaling to 4K..."_s));
    QCOMPARE(QFileInfo(manager().history().first().toLocalFile()).suffix(), u"png"_s);

    // The next run takes the edits.
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(2));
    QCOMPARE(bodyPrompt(m_grok->requests().at(1)), u"a different picture"_s);
    QCOMPARE(m_gemini->requests().size(), 1);
}

void TestPipeline::overlappingRunsEachStoreTheirPicture()
{
    Keychain::save(u"g"_s, u"gemini"_s);
    const QByteArray first = picture("PNG", Qt::red);
    const QByteArray second = picture("PNG", Qt::blue);
    m_gemini->enqueue(Response::json(200, geminiReply(first, u"image/png"_s)));
    m_gemini->enqueue(Response::json(200, geminiReply(second, u"image/png"_s)));

    RunRecorder recorder(&manager());
    // As a timer tick does while a run still waits.
    manager().generateAndSet();
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(2));

    QCOMPARE(manager().isLoading(), false);
    QCOMPARE(recorder.steps.count(u"Wallpaper set!"_s), 2);
    QCOMPARE(m_made.desktop->calls.size(), 2);
    QCOMPARE(storedFiles().size(), 2);
    QCOMPARE(manager().history().size(), 2);
    QList<QByteArray> contents;
    for (const QUrl &url : manager().history())
        contents.append(readFile(url.toLocalFile()));
    QVERIFY(contents.contains(first));
    QVERIFY(contents.contains(second));
}

void TestPipeline::applyingFromTheGalleryDuringARunLeavesItBusy()
{
    QDir().mkpath(picturesFolder());
    const QString stored = picturesFolder() + u"/wallpaper_2025-03-01_09-05-07.png"_s;
    QFile file(stored);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(picture("PNG", Qt::cyan));
    file.close();
    Keychain::save(u"g"_s, u"gemini"_s);
    m_gemini->enqueue(Response::neverAnswer());

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(m_gemini->waitForRequests(1));
    manager().setWallpaper(QUrl::fromLocalFile(stored));
    QTRY_COMPARE(manager().status(), u"Wallpaper set!"_s);

    QCOMPARE(manager().isLoading(), true);
    QCOMPARE(m_made.desktop->calls.size(), 1);
    QCOMPARE(m_made.desktop->calls.first().filePath, stored);
    // Ending here, with the run still waiting, must be safe too.
}

void TestPipeline::detailOfTheOutcome_data()
{
    QTest::addColumn<bool>("grokWith4K");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply"); // of Gemini, or of Grok when grokWith4K
    QTest::addColumn<QByteArray>("upscaleReply");
    QTest::addColumn<QString>("desktopDetail");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("detail");

    const QByteArray retry =
        R"({"error":{"code":429,"message":"Quota exceeded","status":"RESOURCE_EXHAUSTED",)"
        R"("details":[{"@type":"type.googleapis.com/google.rpc.RetryInfo","retryDelay":"30s"}]}})";
    const QString upscaleFailed =
        u"Shown as generated, not in 4K: the upscale failed. Gemini said: Quota "
        u"exceeded\nTry again in 30 s."_s;
    const QString fellBack = u"Fell back to every monitor: no monitor is named HDMI-1."_s;

    QTest::newRow("Gemini refusal")
        << false << 200
        << QByteArray(R"({"candidates":[{"finishReason":"IMAGE_SAFETY",)"
                      R"("finishMessage":"Try rephrasing the prompt."}]})")
        << QByteArray() << QString() << u"Invalid response: No image in response [error]"_s
        << u"Gemini declined to make the picture for safety reasons (IMAGE_SAFETY); try other words. Try rephrasing the prompt."_s;
    QTest::newRow("xAI string error")
        << true << 400
        << QByteArray(R"({"code":"Client specified an invalid argument",)"
                      R"("error":"Incorrect API key provided: xa***ab."})")
        << QByteArray() << QString() << u"Invalid response: No image in response [error]"_s
        << u"Check the Grok API key in Settings: Grok did not accept it.\nIncorrect API key "
           u"provided: xa***ab."_s;
    QTest::newRow("failed upscale") << true << 200 << QByteArray() << retry << QString()
                                    << u"Wallpaper set!"_s << upscaleFailed;
    QTest::newRow("failed upscale, desktop fell back")
        << true << 200 << QByteArray() << retry << fellBack << u"Wallpaper set!"_s
        << upscaleFailed + u'\n' + fellBack;
    QTest::newRow("desktop fell back") << false << 200 << QByteArray() << QByteArray() << fellBack
                                       << u"Wallpaper set!"_s << fellBack;
}

// The fixed texts stay as they are; what the service or the desktop said goes beneath them.
void TestPipeline::detailOfTheOutcome()
{
    QFETCH(bool, grokWith4K);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, upscaleReply);
    QFETCH(QString, desktopDetail);
    QFETCH(QString, outcome);
    QFETCH(QString, detail);

    const QByteArray original = picture("JPG", Qt::darkGreen);
    Keychain::save(u"g"_s, u"gemini"_s);
    Keychain::save(u"x"_s, u"grok"_s);
    manager().setNsfwEnabled(grokWith4K);
    manager().setFourKEnabled(grokWith4K);
    LoopbackServer &service = grokWith4K ? *m_grok : *m_gemini;
    if (!reply.isEmpty())
        service.enqueue(Response::json(status, reply));
    else if (grokWith4K)
        service.enqueue(Response::json(200, imagesReply(original)));
    else
        service.enqueue(Response::json(200, geminiReply(original, u"image/jpeg"_s)));
    if (!upscaleReply.isEmpty())
        m_gemini->enqueue(Response::json(429, upscaleReply));
    m_made.desktop->answer = DesktopOutcome::success(desktopDetail);

    RunRecorder recorder(&manager());
    QStringList details;
    connect(&manager(), &WallpaperManager::statusDetailChanged, this,
            [&] { details.append(manager().statusDetail()); });
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps.at(recorder.steps.size() - 2), outcome);
    QCOMPARE(manager().statusDetail(), detail);
    QCOMPARE(manager().detail().text(), detail);
    // Set with each status, after it.
    QCOMPARE(details.size(), recorder.steps.size() - 2);
    QCOMPARE(details.constLast(), detail);
}

void TestPipeline::nextStatusWithoutDetailClearsIt()
{
    Keychain::save(u"g"_s, u"gemini"_s);
    m_gemini->enqueue(Response::json(200, R"({"promptFeedback":{"blockReason":"SAFETY"}})"));
    m_gemini->enqueue(Response::json(200, geminiReply(picture("PNG", Qt::gray), u"image/png"_s)));

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    QCOMPARE(manager().statusDetail(),
             u"Gemini declined the prompt for safety reasons (SAFETY); try other words."_s);

    manager().generateAndSet();
    // The run's first status, empty, takes the detail with it.
    QCOMPARE(manager().statusDetail(), QString());
    QVERIFY(recorder.waitForRunsEnded(2));
    QCOMPARE(manager().status(), u"Wallpaper set!"_s);
    QCOMPARE(manager().statusDetail(), QString());
}

// A proxy may repeat the key it was sent, into the service's words and the upscale's.
void TestPipeline::detailNeverShowsAKey()
{
    const QString grokKey = u"xai-grok-0123456789SECRET"_s;
    const QString geminiKey = u"AIza-gemini-0123456789SECRET"_s;
    Keychain::save(grokKey, u"grok"_s);
    Keychain::save(geminiKey, u"gemini"_s);
    manager().setNsfwEnabled(true);
    manager().setFourKEnabled(true);
    int grokRequests = 0;
    m_grok->setHandler([&](const LoopbackServer::Request &request) {
        // The first request fails, echoing the key; the second one gets its picture.
        if (++grokRequests == 1)
            return Response::json(400, R"({"code":"x","error":"Incorrect API key provided: )" +
                                           request.header("Authorization").mid(7) + R"("})");
        return Response::json(200, imagesReply(picture("JPG", Qt::darkRed)));
    });
    m_gemini->setHandler([](const LoopbackServer::Request &request) {
        const QByteArray key = request.header("x-goog-api-key");
        return Response::json(
            200, R"({"candidates":[{"finishReason":"NO_IMAGE","finishMessage":")" + key +
                     R"(","content":{"parts":[{"text":"key )" + key + R"("}]}}]})");
    });

    RunRecorder recorder(&manager());
    QStringList shown;
    connect(&manager(), &WallpaperManager::statusDetailChanged, this,
            [&] { shown.append(manager().status() + u'\n' + manager().statusDetail()); });
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    QVERIFY2(manager().statusDetail().startsWith(
                 u"Check the Grok API key in Settings: Grok did not accept it.\nIncorrect API "
                 u"key provided: "_s),
             qPrintable(manager().statusDetail()));
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(2));
    QCOMPARE(manager().status(), u"Wallpaper set!"_s);
    QVERIFY(manager().statusDetail().startsWith(
        u"Shown as generated, not in 4K: the upscale failed. Invalid response: No image in "
        u"upscale response\nGemini made no picture (NO_IMAGE)."_s));

    QVERIFY(!shown.isEmpty());
    for (const QString &text : std::as_const(shown)) {
        QVERIFY2(!text.contains(grokKey) && !text.contains(geminiKey), qPrintable(text));
        QVERIFY2(!text.contains(u"SECRET"_s), qPrintable(text));
    }
}

void TestPipeline::detailSaysWhatToDo_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("opensSettings");

    const QString checkKey = u"Check the Gemini API key in Settings: Gemini did not accept it."_s;
    QTest::newRow("401") << 401 << QByteArray()
                         << QByteArray(
                                R"({"error":{"message":"Request had invalid credentials."}})")
                         << checkKey << true;
    QTest::newRow("Gemini's 400 for a bad key")
        << 400 << QByteArray()
        << QByteArray(R"({"error":{"code":400,"message":"API key not valid. Please pass a valid )"
                      R"(API key.","status":"INVALID_ARGUMENT"}})")
        << checkKey << true;
    QTest::newRow("429 with Retry-After")
        << 429 << QByteArray("120") << QByteArray(R"({"error":{"message":"Too many requests"}})")
        << u"Try again in 2 min. Gemini takes no more requests for now."_s << false;
    // Ten minutes from now, as an HTTP date.
    const QByteArray inTenMinutes = QLocale::c()
                                        .toString(QDateTime::currentDateTimeUtc().addSecs(600),
                                                  u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s)
                                        .toLatin1();
    QTest::newRow("429 with Retry-After as a date")
        << 429 << inTenMinutes << QByteArray(R"({"error":{"message":"Too many requests"}})")
        << u"Try again in 10 min. Gemini takes no more requests for now."_s << false;
    QTest::newRow("429 saying nothing of when")
        << 429 << QByteArray() << QByteArray(R"({"error":{"message":"Too many requests"}})")
        << u"Try again in a few minutes: Gemini takes no more requests for now."_s << false;
    QTest::newRow("429 with Gemini's own delay")
        << 429 << QByteArray("999")
        << QByteArray(R"({"error":{"code":429,"message":"Quota exceeded","details":[{"@type":)"
                      R"("type.googleapis.com/google.rpc.RetryInfo","retryDelay":"30s"}]}})")
        << u"Try again in 30 s."_s << false;
    QTest::newRow("other service error")
        << 500 << QByteArray() << QByteArray(R"({"error":{"message":"Internal"}})") << QString()
        << false;
}

// The status stays the specified one; the detail's first sentence says what to do, and a key the
// service refused is one button away in the settings.
void TestPipeline::detailSaysWhatToDo()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(QByteArray, reply);
    QFETCH(QString, detail);
    QFETCH(bool, opensSettings);
    Keychain::save(u"g"_s, u"gemini"_s);
    Response response = Response::json(status, reply);
    if (!retryAfter.isEmpty())
        response.headers.append({"Retry-After", retryAfter});
    m_gemini->enqueue(response);

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    QVERIFY(manager().isError());
    QVERIFY(manager().status().startsWith(u"API error: "_s));
    QCOMPARE(manager().statusDetail(), detail);
    QCOMPARE(manager().statusActionLabel(), opensSettings ? u"Open Settings"_s : QString());
    QSignalSpy asked(&manager(), &WallpaperManager::keySettingsRequested);
    manager().takeStatusAction();
    QCOMPARE(asked.size(), opensSettings ? 1 : 0);
    if (opensSettings)
        QCOMPARE(asked.first().first().toString(), u"gemini"_s);
    // The offer stays: the key may need another look.
    QCOMPARE(manager().statusDetail(), detail);
}

void TestPipeline::cancelStopsTheRun_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("timed");
    QTest::newRow("waiting for the service") << u"generate"_s << false;
    QTest::newRow("waiting for the 4K upscale") << u"upscale"_s << false;
    QTest::newRow("a timed run") << u"generate"_s << true;
}

// Cancel aborts the request under way: the service sees its connection closed, nothing is
// stored or applied, the status is plain, and no late reply brings anything back.
void TestPipeline::cancelStopsTheRun()
{
    QFETCH(QString, phase);
    QFETCH(bool, timed);
    Keychain::save(u"g"_s, u"gemini"_s);
    LoopbackServer *stalled = m_gemini.get();
    if (phase == u"upscale") {
        Keychain::save(u"x"_s, u"grok"_s);
        manager().setNsfwEnabled(true);
        manager().setFourKEnabled(true);
        m_grok->enqueue(Response::json(200, imagesReply(picture("JPG", Qt::darkBlue))));
    }
    stalled->enqueue(Response::neverAnswer());
    const QUrl before = manager().desktopPicture();

    RunRecorder recorder(&manager());
    if (timed) {
        // The schedule's tick starts the run, as it would after an interval.
        manager().setAutoEnabled(true);
        const QDateTime next = manager().nextFireDate();
        emit manager().schedule()->due();
        QCOMPARE(manager().nextFireDate().isValid(), next.isValid());
    } else {
        manager().generateAndSet();
    }
    QVERIFY(stalled->waitForRequests(1, 20000));
    if (phase == u"upscale")
        QCOMPARE(manager().status(), u"Upscaling to 4K..."_s);
    QVERIFY(manager().isLoading());

    const int closedBefore = stalled->connectionsClosed();
    manager().cancelGeneration();
    QCOMPARE(manager().isLoading(), false);
    QCOMPARE(manager().status(), u"Cancelled"_s);
    QCOMPARE(manager().isError(), false);
    QCOMPARE(manager().statusDetail(), QString());
    QCOMPARE(recorder.runsEnded(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(stalled->connectionsClosed() > closedBefore, 20000);

    // Nothing arrives later either.
    QTest::qWait(200);
    QCOMPARE(recorder.runsEnded(), 1);
    QCOMPARE(manager().status(), u"Cancelled"_s);
    QVERIFY(storedFiles().isEmpty());
    QVERIFY(manager().history().isEmpty());
    QVERIFY(m_made.desktop->calls.isEmpty());
    QCOMPARE(manager().desktopPicture(), before);
    QCOMPARE(stalled->requestCount(), 1);
    // The schedule goes on.
    QCOMPARE(manager().nextFireDate().isValid(), timed);
}

void TestPipeline::cancelAfterTheRunDoesNothing()
{
    Keychain::save(u"g"_s, u"gemini"_s);
    m_gemini->enqueue(
        Response::json(200, geminiReply(picture("PNG", Qt::darkCyan), u"image/png"_s)));
    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    manager().cancelGeneration();
    QCOMPARE(manager().status(), u"Wallpaper set!"_s);
    QCOMPARE(manager().history().size(), 1);
}

QTEST_MAIN(TestPipeline)
#include "tst_pipeline.moc"

void TestPipeline::retiredModel_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("stored"); // under "selectedModel_" + provider; empty: nothing
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("successor"); // empty: none known, no action

    QTest::newRow("Gemini's default")
        << u"gemini"_s << QString() << geminiNotFound(u"gemini-2.5-flash-image"_s)
        << u"API error: models/gemini-2.5-flash-image is not found for API version v1beta, or "
           u"is not supported for generateContent. Call ListModels to see the list of available "
           u"models and their supported methods. [error]"_s
        << u"gemini-2.5-flash-image is no longer offered by Gemini — use gemini-3.1-flash-image"_s
        << u"gemini-3.1-flash-image"_s;
    QTest::newRow("Grok's Imagine Pro")
        << u"grok"_s << u"grok-imagine-image-pro"_s
        << QByteArray(R"({"code":"Some requested entity was not found","error":"The model )"
                      R"(grok-imagine-image-pro does not exist or your team does not have )"
                      R"(access to it."})")
        << u"Invalid response: No image in response [error]"_s
        << u"grok-imagine-image-pro is no longer offered by Grok — use grok-imagine-image-2.0\n"
           u"The model grok-imagine-image-pro does not exist or your team does not have access "
           u"to it."_s
        << u"grok-imagine-image-2.0"_s;
    QTest::newRow("OpenAI's GPT Image 1.5")
        << u"openai"_s << u"gpt-image-1.5"_s
        << QByteArray(R"({"error":{"message":"The model `gpt-image-1.5` does not exist or you )"
                      R"(do not have access to it.","type":"invalid_request_error",)"
                      R"("param":null,"code":"model_not_found"}})")
        << u"API error: The model `gpt-image-1.5` does not exist or you do not have access to "
           u"it. [error]"_s
        << u"gpt-image-1.5 is no longer offered by OpenAI — use gpt-image-2.6-sunburst"_s
        << u"gpt-image-2.6-sunburst"_s;
    QTest::newRow("typed id, no successor known")
        << u"openai"_s << u"gpt-image-0"_s
        << QByteArray(R"({"error":{"message":"The model `gpt-image-0` does not exist or you do )"
                      R"(not have access to it.","code":"model_not_found"}})")
        << u"API error: The model `gpt-image-0` does not exist or you do not have access to "
           u"it. [error]"_s
        << u"gpt-image-0 is no longer offered by OpenAI — choose another model in Settings."_s
        << QString();
}

// The service's reply names the model it no longer offers; the detail says which to use, and
// taking its action makes the next request name that one.
void TestPipeline::retiredModel()
{
    QFETCH(QString, provider);
    QFETCH(QString, stored);
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    QFETCH(QString, detail);
    QFETCH(QString, successor);

    LoopbackServer &service = provider == u"gemini" ? *m_gemini
                              : provider == u"grok" ? *m_grok
                                                    : *m_openai;
    if (provider == u"grok")
        manager().setNsfwEnabled(true);
    if (provider == u"openai")
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    const QString key = u"selectedModel_"_s + provider;
    if (!stored.isEmpty())
        SettingsStore::setValue(key, stored);
    // An id the catalogue does not list is used only as the one typed under "Other…".
    const QList<ModelOption> listed = manager().resolvedProvider().models();
    if (!stored.isEmpty() && std::none_of(listed.cbegin(), listed.cend(),
                                          [&](const auto &option) { return option.id == stored; }))
        SettingsStore::setValue(u"customModel_"_s + provider, stored);
    Keychain::save(u"k"_s, provider);
    service.enqueue(Response::json(404, reply));

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    QCOMPARE(recorder.steps.at(2), outcome);
    QCOMPARE(manager().statusDetail(), detail);
    // Nothing is switched by itself.
    QCOMPARE(SettingsStore::string(key), stored.isEmpty() ? std::nullopt : std::optional(stored));

    if (successor.isEmpty()) {
        QCOMPARE(manager().statusActionLabel(), QString());
        QVERIFY(!manager().detail().action());
        manager().takeStatusAction();
        QCOMPARE(SettingsStore::string(key),
                 stored.isEmpty() ? std::nullopt : std::optional(stored));
        return;
    }
    QCOMPARE(manager().statusActionLabel(), u"Use "_s + successor);
    manager().takeStatusAction();
    // Set as typed under "Other…" would be.
    QCOMPARE(SettingsStore::string(key), successor);
    QCOMPARE(SettingsStore::string(u"customModel_"_s + provider), successor);
    QCOMPARE(manager().resolvedModelId(), successor);
    QVERIFY(manager().statusDetail().endsWith(u"now uses "_s + successor + u'.'));
    QCOMPARE(manager().statusActionLabel(), QString());

    service.clearRequests();
    service.enqueue(Response::json(200, provider == u"gemini"
                                            ? geminiReply(picture("PNG", Qt::red), u"image/png"_s)
                                            : imagesReply(picture("PNG", Qt::red))));
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(2));
    QCOMPARE(recorder.steps.at(recorder.steps.size() - 2), u"Wallpaper set!"_s);
    QCOMPARE(service.requests().size(), 1);
    QCOMPARE(sentModel(service.requests().constFirst()), successor);
}

void TestPipeline::retiredUpscaleModel()
{
    const QByteArray original = picture("JPG", Qt::darkBlue);
    manager().setNsfwEnabled(true);
    manager().setFourKEnabled(true);
    Keychain::save(u"x"_s, u"grok"_s);
    Keychain::save(u"g"_s, u"gemini"_s);
    m_grok->enqueue(Response::json(200, imagesReply(original)));
    m_gemini->enqueue(Response::json(404, geminiNotFound(u"gemini-3-pro-image-preview"_s)));

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    const QString message =
        u"API error: Upscale failed: models/gemini-3-pro-image-preview is not found for API "
        u"version v1beta, or is not supported for generateContent. Call ListModels to see the "
        u"list of available models and their supported methods."_s;
    QCOMPARE(recorder.steps, (QStringList{u"loading"_s, QString(), u"Upscaling to 4K..."_s,
                                          u"Upscale failed, using original — "_s + message,
                                          u"Wallpaper set!"_s, u"idle"_s}));
    // The picture as generated is on the desktop, and the detail says why and what to do.
    QCOMPARE(readFile(manager().history().first().toLocalFile()), original);
    QCOMPARE(manager().statusDetail(),
             u"Shown as generated, not in 4K: the upscale failed. Gemini said: "_s +
                 message.mid(u"API error: Upscale failed: "_s.size()) +
                 u"\ngemini-3-pro-image-preview is no longer offered by Gemini — use "
                 u"gemini-3-pro-image"_s);
    QCOMPARE(manager().statusActionLabel(), u"Use gemini-3-pro-image"_s);
    QCOMPARE(SettingsStore::string(u"upscaleModel"_s), std::nullopt);

    manager().takeStatusAction();
    QCOMPARE(SettingsStore::string(u"upscaleModel"_s), u"gemini-3-pro-image"_s);
    // The model for Gemini's own pictures is another choice.
    QCOMPARE(SettingsStore::string(u"selectedModel_gemini"_s), std::nullopt);
    QCOMPARE(manager().resolvedModelId(), u"grok-imagine-image"_s);

    m_gemini->clearRequests();
    m_grok->enqueue(Response::json(200, imagesReply(original)));
    m_gemini->enqueue(
        Response::json(200, geminiReply(picture("PNG", Qt::darkGreen), u"image/png"_s)));
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(2));
    QCOMPARE(recorder.steps.at(recorder.steps.size() - 2), u"Wallpaper set!"_s);
    QCOMPARE(m_gemini->requests().size(), 1);
    QCOMPARE(m_gemini->requests().constFirst().path,
             QByteArray("/v1beta/models/gemini-3-pro-image:generateContent"));
}

void TestPipeline::modelSent_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed"); // under "customModel_gemini"; empty: nothing
    QTest::addColumn<QString>("sent");

    QTest::newRow("typed id, exactly as typed")
        << u"gemini-9.1-Flash_image:exp@2"_s << u"gemini-9.1-Flash_image:exp@2"_s
        << u"gemini-9.1-Flash_image:exp@2"_s;
    QTest::newRow("listed model beside a typed id")
        << u"gemini-3-pro-image-preview"_s << u"gemini-9"_s << u"gemini-3-pro-image-preview"_s;
    QTest::newRow("stale id") << u"gemini-1.0-pro-vision"_s << QString()
                              << u"gemini-2.5-flash-image"_s;
    QTest::newRow("stale id, another one typed")
        << u"gemini-1.0-pro-vision"_s << u"gemini-9"_s << u"gemini-2.5-flash-image"_s;
    QTest::newRow("written by hand with a slash")
        << u"x/../../upload"_s << u"x/../../upload"_s << u"gemini-2.5-flash-image"_s;
    QTest::newRow("written by hand with a query")
        << u"x?alt=sse"_s << u"x?alt=sse"_s << u"gemini-2.5-flash-image"_s;
}

// Only a listed model or the valid id the user typed reaches the request.
void TestPipeline::modelSent()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, sent);

    SettingsStore::setValue(u"selectedModel_gemini"_s, stored);
    if (!typed.isEmpty())
        SettingsStore::setValue(u"customModel_gemini"_s, typed);
    Keychain::save(u"g"_s, u"gemini"_s);
    m_gemini->enqueue(Response::json(200, geminiReply(picture("PNG", Qt::red), u"image/png"_s)));

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    QCOMPARE(m_gemini->requests().size(), 1);
    QCOMPARE(m_gemini->requests().constFirst().path,
             u"/v1beta/models/%1:generateContent"_s.arg(sent).toUtf8());
    QCOMPARE(manager().resolvedModelId(), sent);
}
