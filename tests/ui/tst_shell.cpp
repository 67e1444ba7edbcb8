// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/appdelegate.h"
#include "app/appicons.h"
#include "app/singleinstance.h"
#include "app/thumbnailprovider.h"
#include "app/timetext.h"
#include "app/wallpaperapp.h"
#include "engine/wallpapermanager.h"
#include "uitest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <semaphore>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
// An XEmbed tray on the private X server, as a panel would hold; ended with the object.
class TrayHost
{
public:
    explicit TrayHost(bool wanted)
    {
        if (wanted)
            m_process.start(u"trayer"_s, {u"--edge"_s, u"top"_s, u"--widthtype"_s, u"pixel"_s,
                                          u"--width"_s, u"100"_s});
    }
    ~TrayHost()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;

private:
    QProcess m_process;
};
} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Under Xvfb GL means llvmpipe, whose JIT frames deadlock the sanitizers' slow unwinder.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    void init() { resetStores(); }

    void insideQuitClosesWindowsAndKeepsRunning()
    {
        TrayHost host(true);
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
        // The shell takes the rule from its delegate.
        QGuiApplication::setQuitOnLastWindowClosed(true);
        auto app = makeApp();
        QCOMPARE(QGuiApplication::quitOnLastWindowClosed(),
                 app->appDelegate()->applicationShouldTerminateAfterLastWindowClosed());
        app->manager()->setAutoEnabled(true);
        const QDateTime next = app->manager()->nextFireDate();
        app->openMainWindow();
        app->openSettings();
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        QVERIFY(QTest::qWaitForWindowExposed(app->settingsWindow()));

        const QPointer<QQuickWindow> main = app->mainWindow();
        const QPointer<QQuickWindow> settings = app->settingsWindow();
        QEvent quit(QEvent::Quit);
        const bool delivered = QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        Q_UNUSED(delivered);
        // Closed windows are destroyed, and the schedule runs on.
        QTRY_VERIFY(!main);
        QTRY_VERIFY(!settings);
        QVERIFY(!app->mainWindow());
        QCOMPARE(app->manager()->nextFireDate(), next);
        QVERIFY(!app->appDelegate()->shouldReallyQuit());

        // The window comes back, once.
        app->openMainWindow();
        QQuickWindow *first = app->mainWindow();
        app->openMainWindow();
        QCOMPARE(app->mainWindow(), first);
        QVERIFY(QTest::qWaitForWindowExposed(first));
    }

    // Each close takes the window and, with the last one, the windows' engine along; opening
    // again builds them afresh, many times over, and shows what the manager holds.
    void closedWindowsLeaveNothingBehind()
    {
        auto app = makeApp();
        // The network stack waits for the first request.
        QVERIFY(app->findChildren<QNetworkAccessManager *>().isEmpty());
        app->manager()->setPrompt(u"a quiet harbour"_s);
        const auto quickWindows = [] {
            int count = 0;
            for (QWindow *window : QGuiApplication::topLevelWindows())
                count += qobject_cast<QQuickWindow *>(window) ? 1 : 0;
            return count;
        };
        QCOMPARE(quickWindows(), 0);
        QVERIFY(!app->engine());
        for (int cycle = 0; cycle < 12; ++cycle) {
            app->openMainWindow();
            if (cycle % 3 == 0)
                app->openSettings();
            const QPointer<QQuickWindow> main = app->mainWindow();
            const QPointer<QQuickWindow> settings = app->settingsWindow();
            QVERIFY(QTest::qWaitForWindowExposed(main));
            const QPointer<QQmlEngine> engine = app->engine();
            QVERIFY(engine);
            QCOMPARE(item(main, u"promptEdit"_s)->property("text").toString(),
                     u"a quiet harbour"_s);

            main->close();
            QTRY_VERIFY(!main);
            // The settings window keeps the engine while it is open.
            if (settings) {
                QTest::qWait(20);
                QVERIFY(engine);
                settings->close();
                QTRY_VERIFY(!settings);
            }
            QTRY_VERIFY(!engine);
            QVERIFY(!app->engine());
            QCOMPARE(quickWindows(), 0);
        }
        // A window opened again before the last one's deletion ran keeps its engine.
        app->openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        app->mainWindow()->close();
        app->openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        QTest::qWait(50);
        QVERIFY(app->engine());
        QVERIFY(item(app->mainWindow(), u"promptEdit"_s));
    }

    void ctrlQClosesBothWindowsAndKeepsRunning_data()
    {
        QTest::addColumn<bool>("inSettings");
        QTest::addColumn<bool>("tray");
        QTest::newRow("no tray: main window quits") << false << false;
        QTest::newRow("no tray: settings window quits") << true << false;
        QTest::newRow("main window") << false << true;
        QTest::newRow("settings window") << true << true;
    }
    // With a tray Ctrl+Q closes the windows and the app stays; with none it ends the app, which
    // nothing else on screen could.
    void ctrlQClosesBothWindowsAndKeepsRunning()
    {
        QFETCH(bool, inSettings);
        QFETCH(bool, tray);
        TrayHost host(tray);
        QTRY_COMPARE_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), tray, 20000);
        auto app = makeApp();
        app->manager()->setAutoEnabled(true);
        const QDateTime next = app->manager()->nextFireDate();
        app->openMainWindow();
        app->openSettings();
        const QPointer<QQuickWindow> main = app->mainWindow();
        const QPointer<QQuickWindow> settings = app->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        const QPointer<QQuickWindow> focused = inSettings ? settings : main;
        focused->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(focused));
        // Pressed inside the application's own loop: Qt.quit() acts only while it runs, and an
        // exit code of 0 would mean the app ended.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!main && !settings)
                QCoreApplication::exit(2);
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
        QTimer::singleShot(0, &poll, [&] {
            QTest::keyPress(focused, Qt::Key_Q, Qt::ControlModifier);
            // The shortcut acts on the press; the window may be gone after any later key.
            for (const Qt::Key key : {Qt::Key_Q, Qt::Key_Control}) {
                if (focused)
                    QTest::keyRelease(focused, key);
            }
            poll.start(10);
        });
        deadline.start(30000);
        const int code = QCoreApplication::exec();
        // An exit() outside exec() would end the next test's waits at once.
        poll.stop();
        deadline.stop();
        if (!tray) {
            QCOMPARE(code, 0);
            QVERIFY(app->appDelegate()->shouldReallyQuit());
            return;
        }
        QCOMPARE(code, 2);
        QVERIFY(!app->appDelegate()->shouldReallyQuit());
        QCOMPARE(app->manager()->nextFireDate(), next);
        app->openSettings();
        QVERIFY(QTest::qWaitForWindowExposed(app->settingsWindow()));
    }

    // Each key row links to the page where its service hands out keys; the desktop's URL handler
    // opens it (on X11; here a stand-in for xdg-open that writes down what it was given).
    void getAKeyLinks()
    {
        const QString bin = QDir::temp().filePath(u"url-handler"_s);
        QDir().mkpath(bin);
        const QString record = QDir::temp().filePath(u"opened-urls"_s);
        QFile::remove(record);
        QFile handler(bin + u"/xdg-open"_s);
        QVERIFY(handler.open(QIODevice::WriteOnly));
        handler.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + QFile::encodeName(record) +
                      "\"\n");
        handler.close();
        handler.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        qputenv("BROWSER", QFile::encodeName(bin + u"/xdg-open"_s));

        auto app = makeApp();
        app->openSettings();
        QQuickWindow *window = app->settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QList<QPair<QString, QString>> pages{
            {u"gemini"_s, u"https://aistudio.google.com/apikey"_s},
            {u"grok"_s, u"https://console.x.ai"_s},
            {u"openai"_s, u"https://platform.openai.com/api-keys"_s}};
        QStringList expected;
        for (const auto &[id, page] : pages) {
            QQuickItem *link = item(window, id + u"KeyPageLink"_s);
            QVERIFY(isShown(link));
            QCOMPARE(link->property("text").toString(), u"Get a key"_s);
            QCOMPARE(link->property("url").toUrl(), QUrl(page));
            click(link);
            expected.append(page);
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    QFile file(record);
                    return file.open(QIODevice::ReadOnly) &&
                           QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts) ==
                               expected;
                }(),
                20000);
        }
    }

    void realQuitGetsThrough()
    {
        AppDelegate delegate;
        QVERIFY(!delegate.applicationShouldTerminateAfterLastWindowClosed());
        QVERIFY(!delegate.applicationShouldTerminate());
        delegate.setShouldReallyQuit(true);
        delegate.setShouldReallyQuit(false); // never set back
        QVERIFY(delegate.shouldReallyQuit());
        QVERIFY(delegate.applicationShouldTerminate());
    }

    void secondLaunchActivatesTheFirst()
    {
        SingleInstance first;
        SingleInstance second;
        QCOMPARE(first.claim(), SingleInstance::Claim::First);
        QVERIFY(first.holdsLock());
        QSignalSpy activations(&first, &SingleInstance::activationRequested);
        QCOMPARE(second.claim(), SingleInstance::Claim::HandedOver);
        QVERIFY(!second.holdsLock());
        QVERIFY(activations.wait());
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        QVERIFY(SingleInstance::socketName().startsWith(runtime));
        QVERIFY(SingleInstance::lockName().startsWith(runtime));
        QCOMPARE(QFileInfo(SingleInstance::lockName()).permissions() & ~QFileDevice::ReadUser &
                     ~QFileDevice::WriteUser,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The lock decides, not the socket: a launch that finds the holder not yet answering never
    // takes its place or removes what is there, and one that finds no holder starts afresh.
    void onlyTheLockHolderRuns()
    {
        const QByteArray lockPath = QFile::encodeName(SingleInstance::lockName());
        QFile::remove(SingleInstance::socketName());
        const int held = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        {
            QFile leftover(SingleInstance::socketName());
            QVERIFY(leftover.open(QIODevice::WriteOnly));
        }

        SingleInstance late;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(late.claim(SingleInstance::Request::Activate, std::chrono::milliseconds(600)),
                 SingleInstance::Claim::NoAnswer);
        QVERIFY(clock.elapsed() >= 600);
        QVERIFY(QFileInfo(SingleInstance::socketName()).isFile());

        // The holder is gone (a crash leaves its socket behind): the next launch runs.
        ::close(held);
        SingleInstance next;
        QCOMPARE(next.claim(SingleInstance::Request::Activate, std::chrono::milliseconds(600)),
                 SingleInstance::Claim::First);
        SingleInstance after;
        QSignalSpy activations(&next, &SingleInstance::activationRequested);
        QCOMPARE(after.claim(), SingleInstance::Claim::HandedOver);
        QVERIFY(activations.wait());
        // A start for the tray only finds out that one runs: the running one is asked nothing.
        SingleInstance background;
        activations.clear();
        QCOMPARE(background.claim(SingleInstance::Request::None),
                 SingleInstance::Claim::HandedOver);
        QVERIFY(!activations.wait(300));
    }

    void thumbnails_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("16:9 4K") << QSize(3840, 2160) << QSize(320, 180);
        QTest::newRow("square") << QSize(400, 400) << QSize(320, 180);
        QTest::newRow("tall") << QSize(200, 800) << QSize(320, 180);
        QTest::newRow("smaller than the tile") << QSize(32, 18) << QSize(320, 180);
    }
    void thumbnails()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QTemporaryDir dir;
        // Red, with blue top and bottom fifths on pictures taller than 16:9: those fifths lie
        // outside the middle band that cropping to fill keeps.
        QImage image(source, QImage::Format_RGB32);
        image.fill(Qt::red);
        const bool taller = double(source.width()) / source.height() < 16.0 / 9;
        if (taller) {
            for (int y = 0; y < source.height(); ++y) {
                if (y < source.height() / 5 || y >= source.height() - source.height() / 5)
                    for (int x = 0; x < source.width(); ++x)
                        image.setPixelColor(x, y, Qt::blue);
            }
        }
        const QString path = dir.filePath(u"p.png"_s);
        QVERIFY(image.save(path));

        const QImage thumb = ThumbnailProvider::thumbnail(path, target, 10);
        QCOMPARE(thumb.size(), target);
        QCOMPARE(thumb.pixelColor(0, 0).alpha(), 0); // rounded corner
        // Filled edge to edge, no bars, and only the middle band shows.
        for (const QPoint p : {QPoint(target.width() / 2, 1), QPoint(1, target.height() / 2),
                               QPoint(target.width() / 2, target.height() - 2),
                               QPoint(target.width() - 2, target.height() / 2)}) {
            const QColor c = thumb.pixelColor(p);
            QCOMPARE(c.alpha(), 255);
            QVERIFY2(c.red() > 200 && c.blue() < 60, qPrintable(c.name()));
        }
    }

    void undecodableFileHasNoThumbnail()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"x.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNG? no");
        file.close();
        QVERIFY(ThumbnailProvider::thumbnail(path, {320, 180}, 10).isNull());
        QVERIFY(ThumbnailProvider::thumbnail(dir.path(), {320, 180}, 10).isNull());
    }

    void specialFilesHaveNoThumbnail_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << u"fifo"_s;
        QTest::newRow("link to a FIFO") << u"link"_s;
        QTest::newRow("device") << u"device"_s;
    }
    // Without a wait on a FIFO that nobody writes to: that held the loader thread for good.
    void specialFilesHaveNoThumbnail()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(u"fifo"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString path = dir.filePath(u"x.png"_s);
        if (kind == u"fifo")
            path = fifo;
        else if (kind == u"link")
            QVERIFY(QFile::link(fifo, path));
        else
            QVERIFY(QFile::link(u"/dev/zero"_s, path));

        QFuture<QImage> made = QtConcurrent::run([path] {
            return ThumbnailProvider::thumbnail(path, {320, 180}, 10);
        });
        if (!QTest::qWaitFor([&] { return made.isFinished(); }, 5000)) {
            // Let it go before failing, so the test can end.
            QFile writer(fifo);
            QVERIFY(writer.open(QIODevice::WriteOnly));
            writer.close();
            made.waitForFinished();
            QFAIL("the thumbnail waited for a writer");
        }
        QVERIFY(made.result().isNull());
    }

    // A read that never returns (a hung network share) holds a worker, never the engine: the
    // windows' engine goes at once, and with it the app at quit.
    void stuckThumbnailDoesNotHoldTheEngine()
    {
        // Shared with the worker, which outlives the engine and may outlive this test.
        struct Stuck
        {
            std::binary_semaphore release{0};
            std::atomic<bool> entered = false;
        };
        const auto stuck = std::make_shared<Stuck>();
        auto engine = std::make_unique<QQmlEngine>();
        engine->addImageProvider(
            u"thumbnail"_s, new ThumbnailProvider([stuck](const QString &, const QSize &, qreal) {
                stuck->entered = true;
                stuck->release.acquire();
                return QImage();
            }));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nImage { asynchronous: true; width: 32; height: 18;"
                          " source: \"image://thumbnail/4/%2Fstuck.png\" }",
                          QUrl(u"qrc:/stuck.qml"_s));
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return stuck->entered.load(); }, 10000));

        // Before, the engine waited for the loader: the watchdog lets it go after 10 s.
        std::promise<void> done;
        std::thread watchdog([stuck, finished = done.get_future()] {
            finished.wait_for(std::chrono::seconds(10));
            stuck->release.release();
        });
        QElapsedTimer clock;
        clock.start();
        image.reset();
        engine.reset();
        const qint64 took = clock.elapsed();
        done.set_value();
        watchdog.join();
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    }

    void shortTimeHasNoSeconds_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << u"C"_s << u"21:05"_s;
        QTest::newRow("German") << u"de_DE"_s << u"21:05"_s;
        QTest::newRow("US English") << u"en_US"_s << u"9:05 PM"_s;
    }
    void shortTimeHasNoSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QLocale::setDefault(QLocale(locale));
        const QString text = TimeText::shortTime(QDateTime(QDate(2026, 3, 1), QTime(21, 5, 30)));
        QLocale::setDefault(QLocale::c());
        QVERIFY2(!text.contains(u"30"_s), qPrintable(text));
        // CLDR puts a narrow no-break space before the day period.
        QCOMPARE(QString(text).replace(QChar(0x202f), u' ').replace(QChar(0xa0), u' '), expected);
    }

    void formatInterval_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("label");

        QTest::newRow("5") << qint64(5) << u"5 min"_s;
        QTest::newRow("59") << qint64(59) << u"59 min"_s;
        QTest::newRow("60") << qint64(60) << u"1 hour"_s;
        QTest::newRow("90, cut down") << qint64(90) << u"1 hour"_s;
        QTest::newRow("120") << qint64(120) << u"2 hours"_s;
        QTest::newRow("150, cut down") << qint64(150) << u"2 hours"_s;
        QTest::newRow("1440") << qint64(1440) << u"24 hours"_s;
        QTest::newRow("beyond 32 bits") << qint64(600'000'000'000) << u"10000000000 hours"_s;
    }
    void formatInterval()
    {
        QFETCH(qint64, minutes);
        QTEST(TimeText::formatInterval(minutes), "label");
    }

    void everySymbolShows()
    {
        for (const QString &name : AppIcons::symbolNames()) {
            QVERIFY2(QFile::exists(AppIcons::fallbackPath(name)), qPrintable(name));
            const QImage image = AppIcons::render(name, {24, 24}, Qt::red);
            bool painted = false;
            for (int y = 0; y < 24 && !painted; ++y)
                for (int x = 0; x < 24 && !painted; ++x)
                    painted = image.pixelColor(x, y).alpha() > 0;
            QVERIFY2(painted, qPrintable(name));
        }
        QVERIFY(!AppIcons::appIcon().isNull());
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
