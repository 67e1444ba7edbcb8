#include "app/appdelegate.h"
#include "app/appicons.h"
#include "app/singleinstance.h"
#include "app/thumbnailprovider.h"
#include "app/timetext.h"
#include "app/wallpaperapp.h"
#include "engine/wallpapermanager.h"
#include "uitest.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace UiTest;
using namespace Qt::StringLiterals;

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

    void ctrlQClosesBothWindowsAndKeepsRunning_data()
    {
        QTest::addColumn<bool>("inSettings");
        QTest::newRow("main window") << false;
        QTest::newRow("settings window") << true;
    }
    void ctrlQClosesBothWindowsAndKeepsRunning()
    {
        QFETCH(bool, inSettings);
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
        QCOMPARE(code, 2);
        QVERIFY(!app->appDelegate()->shouldReallyQuit());
        QCOMPARE(app->manager()->nextFireDate(), next);
        app->openSettings();
        QVERIFY(QTest::qWaitForWindowExposed(app->settingsWindow()));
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
        QVERIFY(!second.handOverToRunning()); // nobody runs yet
        QVERIFY(first.listen());
        QSignalSpy activations(&first, &SingleInstance::activationRequested);
        QVERIFY(second.handOverToRunning());
        QVERIFY(activations.wait());
        QVERIFY(SingleInstance::socketName().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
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
