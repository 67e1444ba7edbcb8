// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Which screen gets the picture, on a real X server with two monitors side by side: the left
// one, L, is the first on the desktop and in RandR's own list; the right one, R, is the primary
// (Qt lists the primary first).
#include "../platform/platformtest.h"
#include "base/settingsstore.h"
#include "engine/wallpapermanager.h"
#include "enginefixture.h"
#include "platform/desktopbackgroundfactory.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "support/testpictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace EngineFixture;

namespace {
const QRect leftHalf(0, 0, 640, 720);
const QRect rightHalf(640, 0, 640, 720);

bool xrandr(const QStringList &arguments)
{
    return PlatformTest::runTool(u"xrandr"_s, arguments);
}

// Qt's view of the monitors: each screen's name and area, in Qt's order, the primary marked.
QStringList screensAsQtSeesThem()
{
    QStringList seen;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        seen << u"%1%2 %3x%4+%5+%6"_s
                    .arg(screen == QGuiApplication::primaryScreen() ? u"*"_s : QString(),
                         screen->name())
                    .arg(g.width())
                    .arg(g.height())
                    .arg(g.x())
                    .arg(g.y());
    }
    return seen;
}

QByteArray pngPicture()
{
    return TestPictures::small("PNG", QColor(Qt::darkGreen).rgb(), {32, 18});
}

QString storePicture(const QString &name)
{
    QDir().mkpath(picturesFolder());
    const QString path = picturesFolder() + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pngPicture()) <= 0)
        return {};
    return path;
}

// The area of the screen of that name, as Qt has it; empty when there is none.
QRect areaOf(const QString &screenName)
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == screenName)
            return screen->geometry();
    }
    return {};
}
} // namespace

class TestDesktopScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { resetStores(); }

    void picturesGoToThePrimaryScreen_data();
    void picturesGoToThePrimaryScreen();
    void theSessionsDesktopIsAskedForThePrimary();
    // Last: it moves the primary.
    void followsThePrimaryWhenItMoves();

private:
    QNetworkAccessManager m_network;
};

void TestDesktopScreen::initTestCase()
{
    QVERIFY(inTestSession());
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QCOMPARE(screensAsQtSeesThem(), (QStringList{u"*R 640x720+640+0"_s, u"L 640x720+0+0"_s}));
    // The first screen by place is not the primary: a choice of "the first" shows.
    QCOMPARE(QGuiApplication::screenAt(QPoint(0, 0))->name(), u"L"_s);
}

void TestDesktopScreen::picturesGoToThePrimaryScreen_data()
{
    QTest::addColumn<bool>("generated");
    QTest::newRow("applied from the gallery") << false;
    QTest::newRow("made by a run") << true;
}

void TestDesktopScreen::picturesGoToThePrimaryScreen()
{
    QFETCH(bool, generated);
    LoopbackServer gemini;
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, gemini.baseUrl());
    Keychain::save(u"key-gemini"_s, u"gemini"_s);
    const QString stored = storePicture(u"by-hand.png"_s);
    QVERIFY(!stored.isEmpty());
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    QVERIFY(QSignalSpy(&manager, &WallpaperManager::historyListed).wait());

    QSignalSpy statuses(&manager, &WallpaperManager::isErrorChanged);
    QString expectedFile = stored;
    if (generated) {
        gemini.enqueue(
            LoopbackServer::Response::json(200, geminiReply(pngPicture(), u"image/png"_s)));
        manager.setPrompt(u"a lighthouse at dusk"_s);
        QSignalSpy finished(&manager, &WallpaperManager::runFinished);
        manager.generateAndSet();
        QVERIFY(finished.wait(30000));
        expectedFile = manager.history().first().toLocalFile();
        QVERIFY(expectedFile != stored);
    } else {
        manager.setWallpaper(QUrl::fromLocalFile(stored));
        QTRY_VERIFY(!statuses.isEmpty());
    }

    QCOMPARE(manager.status(), u"Wallpaper set!"_s);
    QCOMPARE(made.desktop->calls.size(), 1);
    QCOMPARE(made.desktop->calls.first().filePath, expectedFile);
    QCOMPARE(made.desktop->calls.first().screenName, u"R"_s);
    QCOMPARE(areaOf(made.desktop->calls.first().screenName), rightHalf);
}

// The primary is looked up at every call: one made the primary since start-up is the one set.
void TestDesktopScreen::followsThePrimaryWhenItMoves()
{
    const QString stored = storePicture(u"moved.png"_s);
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    const QUrl url = QUrl::fromLocalFile(stored);

    manager.setWallpaper(url);
    QTRY_COMPARE(made.desktop->calls.size(), 1);
    QCOMPARE(made.desktop->calls.at(0).screenName, u"R"_s);

    // L becomes the primary, R stays where it was.
    auto restore = qScopeGuard([] {
        xrandr({u"--delmonitor"_s, u"L"_s});
        xrandr({u"--delmonitor"_s, u"R"_s});
        xrandr({u"--setmonitor"_s, u"L"_s, u"640/169x720/190+0+0"_s, u"screen"_s});
        xrandr({u"--setmonitor"_s, u"*R"_s, u"640/169x720/190+640+0"_s, u"none"_s});
        if (!QTest::qWaitFor(
                [] {
                    return screensAsQtSeesThem() ==
                           QStringList{u"*R 640x720+640+0"_s, u"L 640x720+0+0"_s};
                },
                30000))
            qWarning("the monitors were not put back");
    });
    QVERIFY(xrandr({u"--delmonitor"_s, u"R"_s}));
    QVERIFY(xrandr({u"--delmonitor"_s, u"L"_s}));
    QVERIFY(xrandr({u"--setmonitor"_s, u"*L"_s, u"640/169x720/190+0+0"_s, u"screen"_s}));
    QVERIFY(xrandr({u"--setmonitor"_s, u"R"_s, u"640/169x720/190+640+0"_s, u"none"_s}));
    QVERIFY2(QTest::qWaitFor(
                 [] {
                     const QScreen *primary = QGuiApplication::primaryScreen();
                     return primary && primary->name() == u"L" &&
                            QGuiApplication::screens().size() == 2;
                 },
                 30000),
             qPrintable(screensAsQtSeesThem().join(u", ")));

    manager.setWallpaper(url);
    QTRY_COMPARE(made.desktop->calls.size(), 2);
    QCOMPARE(made.desktop->calls.at(1).screenName, u"L"_s);
    QCOMPARE(areaOf(u"L"_s), leftHalf);
    QTRY_COMPARE(manager.status(), u"Wallpaper set!"_s);
}

// The session's own setter (xwallpaper on a bare X server), as the application picks it: it is
// told the primary, and says what it did with that name.
void TestDesktopScreen::theSessionsDesktopIsAskedForThePrimary()
{
    auto desktop = createDesktopBackground();
    QCOMPARE(desktop->name(), u"X11 (xwallpaper)"_s);
    const QString stored = storePicture(u"session.png"_s);
    WallpaperManager manager(&m_network, std::move(desktop), nullptr);
    QSignalSpy statuses(&manager, &WallpaperManager::isErrorChanged);

    manager.setWallpaper(QUrl::fromLocalFile(stored));
    QVERIFY(statuses.wait(60000));

    QCOMPARE(manager.status(), u"Wallpaper set!"_s);
    // R shows part of the one output Xvfb has, and owns none; L owns it and would get no such
    // detail.
    QCOMPARE(manager.statusDetail(),
             u"fell back to every monitor: no RandR output shows monitor R"_s);
    QVERIFY(PlatformTest::waitFor([] {
        return PlatformTest::near(PlatformTest::rootPixel(1000, 100), QColor(Qt::darkGreen));
    }));
}

QTEST_MAIN(TestDesktopScreen)
#include "tst_desktopscreen.moc"
