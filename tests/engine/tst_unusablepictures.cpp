// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "engine/wallpapermanager.h"
#include "enginefixture.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "support/testpictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace EngineFixture;

// Pictures that would take the desktop's setter gigabytes, or that it cannot show at all: from a
// service nothing is stored and nothing applied; put into the folder by hand, applying refuses
// them with a status. Good pictures, WebP among them, go through as before.
namespace {
using Response = LoopbackServer::Response;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray webp()
{
    return readFile(QStringLiteral(DATA_DIR "/pictures/lossy.webp"));
}

QStringList storedFiles()
{
    return QDir(picturesFolder()).entryList(QDir::Files | QDir::Hidden);
}

QByteArray damaged(QByteArray png)
{
    for (qsizetype at = png.size() / 2; at < png.size() / 2 + 16; ++at)
        png[at] = char(~png.at(at));
    return png;
}

const QString unusable = u"The service sent a picture that cannot be used: "_s;
} // namespace

class TestUnusablePictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(inTestSession()); }
    void init();
    void cleanup();

    void refusedFromTheService_data();
    void refusedFromTheService();
    void webpFromGeminiIsStoredAsSent();
    void unusableUpscaleKeepsTheOriginal();
    void applyingAFileOfTheFolder_data();
    void applyingAFileOfTheFolder();

private:
    WallpaperManager &manager() { return *m_made.manager; }

    QNetworkAccessManager m_network;
    std::unique_ptr<LoopbackServer> m_gemini, m_grok;
    Manager m_made;
};

void TestUnusablePictures::init()
{
    resetStores();
    m_gemini = std::make_unique<LoopbackServer>();
    m_grok = std::make_unique<LoopbackServer>();
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, m_gemini->baseUrl());
    SettingsStore::setValue(u"apiBaseUrl_grok"_s, m_grok->baseUrl());
    m_made = makeManager(&m_network);
    QVERIFY(QSignalSpy(&manager(), &WallpaperManager::historyListed).wait());
    manager().setPrompt(u"a lighthouse at dusk"_s);
    Keychain::save(u"g"_s, u"gemini"_s);
    Keychain::save(u"x"_s, u"grok"_s);
}

void TestUnusablePictures::cleanup()
{
    m_made = {};
    m_gemini.reset();
    m_grok.reset();
}

void TestUnusablePictures::refusedFromTheService_data()
{
    QTest::addColumn<bool>("grok");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("reason");

    const QByteArray png = TestPictures::noisePng();
    // A few MB that decode to 400 megapixels.
    QTest::newRow("20000 × 20000") << false << TestPictures::bilevelPng({20000, 20000})
                                   << u"20000 × 20000 pixels is more than 16384 on a side"_s;
    QTest::newRow("header claims 100000 × 100000")
        << true << TestPictures::bilevelPng({100000, 100000}, false)
        << u"100000 × 100000 pixels is more than 16384 on a side"_s;
    QTest::newRow("cut short") << false << png.left(png.size() / 2)
                               << u"its data ends before the picture does"_s;
    QTest::newRow("damaged") << true << damaged(png)
                             << u"its data is damaged and does not decode"_s;
}

void TestUnusablePictures::refusedFromTheService()
{
    QFETCH(bool, grok);
    QFETCH(QByteArray, picture);
    QFETCH(QString, reason);

    if (grok) {
        manager().setNsfwEnabled(true);
        m_grok->enqueue(Response::json(200, imagesReply(picture)));
    } else {
        m_gemini->enqueue(Response::json(200, geminiReply(picture, u"image/png"_s)));
    }
    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(), unusable + reason + u" [error]"_s, u"idle"_s}));
    QCOMPARE(storedFiles(), QStringList());
    QCOMPARE(manager().history(), QList<QUrl>());
    QCOMPARE(m_made.desktop->calls.size(), 0);
}

// Gemini may answer in WebP: stored under the extension Gemini's rule gives ("png" only for a PNG
// type), the bytes as they came.
void TestUnusablePictures::webpFromGeminiIsStoredAsSent()
{
    const QByteArray bytes = webp();
    QVERIFY(!bytes.isEmpty());
    m_gemini->enqueue(Response::json(200, geminiReply(bytes, u"image/webp"_s)));
    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(), u"Wallpaper set!"_s, u"idle"_s}));
    QCOMPARE(manager().history().size(), 1);
    const QString file = manager().history().first().toLocalFile();
    QCOMPARE(QFileInfo(file).suffix(), u"jpg"_s);
    QCOMPARE(readFile(file), bytes);
    QCOMPARE(m_made.desktop->calls.size(), 1);
}

void TestUnusablePictures::unusableUpscaleKeepsTheOriginal()
{
    const QByteArray original = TestPictures::small("JPG", qRgb(20, 40, 160), {32, 18});
    manager().setNsfwEnabled(true);
    manager().setFourKEnabled(true);
    m_grok->enqueue(Response::json(200, imagesReply(original)));
    m_gemini->enqueue(
        Response::json(200, geminiReply(TestPictures::bilevelPng({20000, 20000}), u"image/png"_s)));

    RunRecorder recorder(&manager());
    manager().generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));

    QCOMPARE(recorder.steps,
             (QStringList{u"loading"_s, QString(), u"Upscaling to 4K..."_s,
                          u"Upscale failed, using original — "_s + unusable +
                              u"20000 × 20000 pixels is more than 16384 on a side"_s,
                          u"Wallpaper set!"_s, u"idle"_s}));
    QCOMPARE(manager().history().size(), 1);
    QCOMPARE(readFile(manager().history().first().toLocalFile()), original);
    QCOMPARE(m_made.desktop->calls.size(), 1);
}

void TestUnusablePictures::applyingAFileOfTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("status");

    const QString refused = u"Failed: the picture cannot be used: "_s;
    const QByteArray png = TestPictures::noisePng();
    QTest::newRow("20000 × 20000") << u"huge.png"_s << TestPictures::bilevelPng({20000, 20000})
                                   << refused + u"20000 × 20000 pixels is more than 16384 on a "
                                                u"side"_s;
    QTest::newRow("header claims 100000 × 100000")
        << u"claims.png"_s << TestPictures::bilevelPng({100000, 100000}, false)
        << refused + u"100000 × 100000 pixels is more than 16384 on a side"_s;
    QTest::newRow("cut short") << u"cut.png"_s << png.left(png.size() / 2)
                               << refused + u"its data ends before the picture does"_s;
    QTest::newRow("damaged") << u"damaged.png"_s << damaged(png)
                             << refused + u"its data is damaged and does not decode"_s;
    QTest::newRow("no picture under a picture's name")
        << u"notes.jpg"_s << QByteArray("shopping list")
        << refused + u"it is not a picture in a known format (PNG, JPEG, WebP, GIF or BMP)"_s;
    // Sparse: refused by its size, before anything is read.
    QTest::newRow("larger than 256 MiB")
        << u"sparse.png"_s << QByteArray() << refused + u"the file is larger than 256 MiB"_s;
    QTest::newRow("a good png") << u"good.png"_s << png << u"Wallpaper set!"_s;
    QTest::newRow("a webp") << u"good.webp"_s << webp() << u"Wallpaper set!"_s;
}

void TestUnusablePictures::applyingAFileOfTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, status);

    QVERIFY(QDir().mkpath(picturesFolder()));
    const QString path = picturesFolder() + u'/' + name;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (bytes.isEmpty())
        QVERIFY(file.resize(qint64(257) * 1024 * 1024));
    else
        QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    QSignalSpy flagged(&manager(), &WallpaperManager::isErrorChanged);
    manager().setWallpaper(QUrl::fromLocalFile(path));
    // Read and decoded on a worker thread: the call returns before the outcome is known.
    QCOMPARE(manager().status(), QString());
    QVERIFY(flagged.wait(20000));
    QCOMPARE(manager().status(), status);
    const bool applied = status == u"Wallpaper set!";
    QCOMPARE(manager().isError(), !applied);
    QCOMPARE(m_made.desktop->calls.size(), applied ? 1 : 0);
    if (applied)
        QCOMPARE(m_made.desktop->calls.first().filePath, path);
}

QTEST_MAIN(TestUnusablePictures)

#include "tst_unusablepictures.moc"
