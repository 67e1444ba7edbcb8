// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/timetext.h"
#include "app/trayiconengine.h"
#include "app/traymenu.h"
#include "app/wallpaperapp.h"
#include "base/settingsstore.h"
#include "engine/wallpapermanager.h"
#include "notificationserver.h"
#include "statusnotifierwatcher.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "uitest.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QtEndian>

#include <csignal>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
// Menu round trips cross the bus; CI runs many suites at once, the sanitizer build beside them.
constexpr int busWait = 30000;
// The real app starting up, or ending.
constexpr int appWait = 60000;

QStringList labels(const QList<DBusMenuItem> &entries)
{
    QStringList out;
    for (const DBusMenuItem &e : entries) {
        if (e.isVisible())
            out.append(e.isSeparator() ? u"---"_s : e.label());
    }
    return out;
}

// xdotool's answer, trimmed; empty when it found nothing.
QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(u"xdotool"_s, arguments);
    if (!tool.waitForFinished(appWait))
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Pictures as the StatusNotifier protocol sends them, a(iiay): ARGB32 in network byte order, by
// width; read off `argument` whole.
QMap<int, QImage> readPixmaps(const QDBusArgument &argument)
{
    QMap<int, QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        if (width <= 0 || height <= 0 || data.size() != qsizetype(width) * height * 4)
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(
                    x, y,
                    qFromBigEndian<quint32>(data.constData() + (qsizetype(y) * width + x) * 4));
        }
        images.insert(width, image);
    }
    argument.endArray();
    return images;
}

// The tooltip a panel shows: its title, and its text on a line below when there is one.
QString toolTipOf(const DBusMenuClient &menu)
{
    const QVariant value = menu.itemProperty(u"ToolTip"_s);
    if (!value.isValid())
        return {};
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(value);
    QString iconName, title, text;
    argument.beginStructure();
    argument >> iconName;
    readPixmaps(argument);
    argument >> title >> text;
    argument.endStructure();
    return text.isEmpty() ? title : title + u'\n' + text;
}

// The icon's pictures as the panel gets them.
QMap<int, QImage> iconPixmapsOf(const DBusMenuClient &menu)
{
    const QVariant value = menu.itemProperty(u"IconPixmap"_s);
    return value.isValid() ? readPixmaps(qvariant_cast<QDBusArgument>(value)) : QMap<int, QImage>();
}

QString visibleMainWindow(qint64 pid)
{
    return xdotool({u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid),
                    u"--name"_s, u"^Velmorra$"_s});
}
} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private:
    StatusNotifierWatcher *watcher = new StatusNotifierWatcher;
    NotificationServer *notifications = new NotificationServer;

    // The menu exported by the process with that pid, once its tray registered.
    std::optional<DBusMenuClient> menuOf(qint64 pid)
    {
        // Items register by their unique bus name; the bus knows whose it is.
        QString service;
        const bool registered = QTest::qWaitFor(
            [&] {
                for (const QString &s : watcher->registeredItems())
                    if (QDBusConnection::sessionBus().interface()->servicePid(s).value() == pid)
                        service = s;
                return !service.isEmpty();
            },
            appWait);
        if (!registered)
            return std::nullopt;
        return DBusMenuClient(service);
    }

    // The real app; ended in cleanup() should a test fail before it does.
    QProcess *launch(const QStringList &arguments = {})
    {
        auto *process = new QProcess(this);
        launched.append(process);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(VELMORRA_BINARY), arguments);
        return process->waitForStarted(appWait) ? process : nullptr;
    }
    QList<QProcess *> launched;

private slots:
    void initTestCase()
    {
        // Here and in the launched app: under Xvfb GL means llvmpipe, whose JIT frames deadlock
        // the sanitizers' slow unwinder.
        qputenv("QT_QUICK_BACKEND", "software");
        // Up before any tray icon: Qt looks for the host once per process.
        QVERIFY(watcher->start());
        QVERIFY(notifications->start());
    }
    void init() { resetStores(); }
    void cleanup()
    {
        // An app a failed test left running would take over every later launch.
        for (QProcess *process : std::as_const(launched)) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(appWait)) {
                process->kill();
                process->waitForFinished(appWait);
            }
        }
        qDeleteAll(launched);
        launched.clear();
    }

    void menuFollowsTheManager()
    {
        auto app = makeApp();
        app->tray()->show();
        app->openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow(), busWait));
        auto menu = menuOf(QCoreApplication::applicationPid());
        QVERIFY(menu);

        std::optional<QList<DBusMenuItem>> entries;
        QTRY_VERIFY_WITH_TIMEOUT((entries = menu->entries()) && labels(*entries).size() == 9,
                                 busWait);
        QCOMPARE(labels(*entries),
                 (QStringList{u"Idle"_s, u"---"_s, u"Generate Now"_s, u"Auto-Generate"_s, u"---"_s,
                              u"Open Window"_s, u"Settings..."_s, u"---"_s, u"Quit"_s}));
        QVERIFY(!entries->at(0).isEnabled());
        QCOMPARE(menu->entry(u"Auto-Generate"_s).properties.value(u"toggle-type"_s).toString(),
                 u"checkmark"_s);
        QCOMPARE(app->tray()->trayIcon()->toolTip(), u"Velmorra"_s);

        // An empty prompt greys out "Generate Now"; a prompt and a key bring it back.
        QVERIFY(!menu->entry(u"Generate Now"_s).isEnabled());
        Keychain::save(u"k"_s, u"gemini"_s);
        app->manager()->setPrompt(u"a lake"_s);
        QTRY_VERIFY_WITH_TIMEOUT(menu->entry(u"Generate Now"_s).isEnabled(), busWait);

        // "Auto-Generate" and the window's switch move together, both ways.
        QQuickItem *autoSwitch = item(app->mainWindow(), u"autoSwitch"_s);
        QVERIFY(menu->click(menu->entry(u"Auto-Generate"_s).id));
        QTRY_VERIFY_WITH_TIMEOUT(app->manager()->autoEnabled(), busWait);
        QVERIFY(autoSwitch->property("checked").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(menu->entry(u"Auto-Generate"_s).isChecked(), busWait);
        QTRY_VERIFY_WITH_TIMEOUT(menu->firstLabel().startsWith(u"Next: "_s), busWait);
        click(autoSwitch);
        QVERIFY(!app->manager()->autoEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!menu->entry(u"Auto-Generate"_s).isChecked(), busWait);
        QTRY_COMPARE_WITH_TIMEOUT(menu->firstLabel(), u"Idle"_s, busWait);

        // "Generate Now" starts a run, and the status line follows it.
        LoopbackServer server;
        server.enqueue(LoopbackServer::Response::neverAnswer());
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, server.baseUrl());
        QVERIFY(menu->click(menu->entry(u"Generate Now"_s).id));
        QVERIFY(server.waitForRequests(1));
        QTRY_COMPARE_WITH_TIMEOUT(menu->firstLabel(), u"Generating..."_s, busWait);
        QVERIFY(!menu->entry(u"Generate Now"_s).isEnabled());
        // "Cancel" stands beside it while the run is under way.
        QTRY_VERIFY_WITH_TIMEOUT((entries = menu->entries()) &&
                                     labels(*entries).mid(2, 2) ==
                                         (QStringList{u"Generate Now"_s, u"Cancel"_s}),
                                 busWait);
        server.close();
        QTRY_VERIFY_WITH_TIMEOUT(!app->manager()->isLoading(), busWait);
        QTRY_COMPARE_WITH_TIMEOUT(menu->firstLabel(), u"Idle"_s, busWait);
        QTRY_VERIFY_WITH_TIMEOUT(!menu->entry(u"Cancel"_s).isVisible(), busWait);

        // "Cancel" calls a run off: the request is aborted, the status is plain.
        LoopbackServer slow;
        slow.enqueue(LoopbackServer::Response::neverAnswer());
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, slow.baseUrl());
        QVERIFY(menu->click(menu->entry(u"Generate Now"_s).id));
        QVERIFY(slow.waitForRequests(1));
        QTRY_VERIFY_WITH_TIMEOUT(menu->entry(u"Cancel"_s).isVisible(), busWait);
        QVERIFY(menu->click(menu->entry(u"Cancel"_s).id));
        QTRY_VERIFY_WITH_TIMEOUT(!app->manager()->isLoading(), busWait);
        QCOMPARE(app->manager()->status(), u"Cancelled"_s);
        QVERIFY(!app->manager()->isError());
        QVERIFY(ImageStore::pictures().isEmpty());

        // "Settings..." and "Open Window" open the windows.
        QVERIFY(menu->click(menu->entry(u"Settings..."_s).id));
        QTRY_VERIFY_WITH_TIMEOUT(app->settingsWindow(), busWait);
        app->mainWindow()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!app->mainWindow(), busWait);
        QVERIFY(menu->click(menu->entry(u"Open Window"_s).id));
        QTRY_VERIFY_WITH_TIMEOUT(app->mainWindow() && app->mainWindow()->isVisible(), busWait);
    }

    // The tooltip shows the status and its detail, also when they came before the icon did, and
    // after a whole run whose 4K upscale failed.
    void toolTipShowsTheStatusAndItsDetail()
    {
        auto app = makeApp();
        app->manager()->setStatus(u"Invalid response: No image in response"_s, true,
                                  StatusDetail(u"Gemini said: <b>no</b>"_s));
        QVERIFY(!app->tray()->trayIcon());
        app->tray()->show();
        auto menu = menuOf(QCoreApplication::applicationPid());
        QVERIFY(menu);
        QTRY_COMPARE_WITH_TIMEOUT(
            menu->toolTip(),
            (QStringList{
                u"Velmorra\nInvalid response: No image in response\nGemini said: <b>no</b>"_s,
                QString()}),
            busWait);

        LoopbackServer grok;
        LoopbackServer gemini;
        grok.enqueue(LoopbackServer::Response::json(200, imagesReply(Qt::darkYellow)));
        gemini.enqueue(LoopbackServer::Response::json(
            200, R"({"candidates":[{"finishReason":"IMAGE_SAFETY"}]})"));
        SettingsStore::setValue(u"apiBaseUrl_grok"_s, grok.baseUrl());
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, gemini.baseUrl());
        Keychain::save(u"x"_s, u"grok"_s);
        Keychain::save(u"g"_s, u"gemini"_s);
        app->manager()->setPrompt(u"a lake"_s);
        app->manager()->setNsfwEnabled(true);
        app->manager()->setFourKEnabled(true);
        QVERIFY(menu->click(menu->entry(u"Generate Now"_s).id));
        QTRY_VERIFY_WITH_TIMEOUT(gemini.requestCount() == 1 && !app->manager()->isLoading(),
                                 busWait);
        QCOMPARE(app->manager()->status(), u"Wallpaper set!"_s);
        const QString expected =
            u"Velmorra\nWallpaper set!\nShown as generated, not in 4K: the upscale failed. "
            u"Invalid response: No image in upscale response\nGemini declined to make the "
            u"picture for safety reasons (IMAGE_SAFETY); try other words."_s;
        QCOMPARE(app->tray()->toolTipText(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(menu->toolTip().value(0), expected, busWait);
    }

    // What a panel shows of the icon follows the runs: the status line and the next run's time
    // in the tooltip, the busy icon while one is under way.
    void iconAndToolTipFollowTheRuns()
    {
        Keychain::save(u"k"_s, u"gemini"_s);
        LoopbackServer server;
        server.enqueue(LoopbackServer::Response::neverAnswer());
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, server.baseUrl());
        auto app = makeApp();
        app->manager()->setPrompt(u"a lake"_s);
        const auto exported = [](bool busy, const QMap<int, QImage> &pixmaps) {
            for (auto it = pixmaps.begin(); it != pixmaps.end(); ++it) {
                if (it.value() !=
                    TrayIconEngine::render(it.key(), busy).convertToFormat(QImage::Format_ARGB32))
                    return false;
            }
            return !pixmaps.isEmpty();
        };

        // A run under way before the icon is made: the icon starts out busy.
        app->manager()->generateAndSet();
        QVERIFY(server.waitForRequests(1));
        QVERIFY(!app->tray()->trayIcon());
        app->tray()->show();
        auto menu = menuOf(QCoreApplication::applicationPid());
        QVERIFY(menu);
        QTRY_COMPARE_WITH_TIMEOUT(toolTipOf(*menu), u"Velmorra\nGenerating..."_s, busWait);
        QTRY_VERIFY_WITH_TIMEOUT(exported(true, iconPixmapsOf(*menu)), busWait);

        // It fails: the status line shows, the icon is itself again.
        server.close();
        QTRY_VERIFY_WITH_TIMEOUT(!app->manager()->isLoading(), 10000);
        const QString failed = app->manager()->status();
        QVERIFY(app->manager()->isError() && !failed.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(toolTipOf(*menu), u"Velmorra\n"_s + failed, busWait);
        QTRY_VERIFY_WITH_TIMEOUT(exported(false, iconPixmapsOf(*menu)), busWait);

        // With auto-generation on, the next run's time.
        app->manager()->setAutoEnabled(true);
        const QString expected = u"Velmorra\n"_s + failed + u"\nNext: "_s +
                                 TimeText::shortTime(app->manager()->nextFireDate());
        QCOMPARE(app->tray()->toolTipText(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(toolTipOf(*menu), expected, busWait);
        QCOMPARE(app->tray()->trayIcon()->toolTip(), expected);
        app->manager()->setAutoEnabled(false);

        // With a tray, closing the window needs no word; a failure does.
        const qsizetype before = notifications->notifications().size();
        app->openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        const QPointer<QQuickWindow> window = app->mainWindow();
        window->close();
        QTRY_VERIFY(!window);
        QVERIFY(menu->click(menu->entry(u"Generate Now"_s).id));
        QVERIFY(notifications->waitForNotifications(int(before) + 1));
        QCOMPARE(notifications->notifications().size(), before + 1);
        QCOMPARE(notifications->notifications().last().body, app->manager()->status());
    }

    void quitRulesOfTheRealApp()
    {
        QProcess *first = launch();
        QVERIFY(first);
        auto menu = menuOf(first->processId());
        QVERIFY(menu);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleMainWindow(first->processId()).isEmpty(), appWait);

        // Ctrl+Q in the main window closes it; the app stays in the tray.
        const QString window = visibleMainWindow(first->processId()).section(u'\n', 0, 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                xdotool({u"windowfocus"_s, window});
                return xdotool({u"getwindowfocus"_s}) == window;
            },
            busWait));
        xdotool({u"key"_s, u"ctrl+q"_s});
        QTRY_VERIFY_WITH_TIMEOUT(visibleMainWindow(first->processId()).isEmpty(), busWait);
        QTest::qWait(500);
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(menu->entries());

        // A second launch hands over to the first, which shows its window again.
        QProcess *second = launch();
        QVERIFY(second);
        QVERIFY(second->waitForFinished(appWait));
        QCOMPARE(second->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleMainWindow(first->processId()).isEmpty(), appWait);

        // The tray's "Quit" ends it, window open or not.
        QVERIFY(menu->click(menu->entry(u"Quit"_s).id));
        QVERIFY(first->waitForFinished(appWait));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
    }

    // As at login: the tray comes up and no window opens; another start for the tray leaves the
    // running one as it is.
    void backgroundStartOpensNoWindow()
    {
        QProcess *app = launch({u"--background"_s});
        QVERIFY(app);
        auto menu = menuOf(app->processId());
        QVERIFY(menu);
        // Once the menu answers, start-up is over and a window it opened would be mapped.
        QTRY_VERIFY_WITH_TIMEOUT(menu->entries(), busWait);
        QCOMPARE(visibleMainWindow(app->processId()), QString());

        QProcess *again = launch({u"--background"_s});
        QVERIFY(again);
        QVERIFY(again->waitForFinished(10000));
        QCOMPARE(again->exitCode(), 0);
        QVERIFY(menu->entries());
        QCOMPARE(visibleMainWindow(app->processId()), QString());

        QVERIFY(menu->click(menu->entry(u"Open Window"_s).id));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleMainWindow(app->processId()).isEmpty(), 10000);
        QVERIFY(menu->click(menu->entry(u"Quit"_s).id));
        QVERIFY(app->waitForFinished(10000));
        QCOMPARE(app->exitCode(), 0);
    }

    // Desktops match the window to its menu entry by the window's class.
    void windowMatchesItsDesktopEntry()
    {
        QFile entry(QStringLiteral(DESKTOP_FILE));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QString startupClass;
        for (const QByteArray &line : entry.readAll().split('\n')) {
            if (line.startsWith("StartupWMClass="))
                startupClass = QString::fromUtf8(line.mid(15));
        }
        QVERIFY(!startupClass.isEmpty());

        QProcess *app = launch();
        QVERIFY(app);
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = visibleMainWindow(app->processId()).section(u'\n', 0, 0)).isEmpty(), 10000);
        QProcess xprop;
        xprop.start(u"xprop"_s, {u"-id"_s, window, u"WM_CLASS"_s});
        QVERIFY(xprop.waitForFinished(10000));
        // WM_CLASS(STRING) = "instance", "class"
        const QString wmClass = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
        QVERIFY2(wmClass.endsWith(u", \""_s + startupClass + u'"'), qPrintable(wmClass));
        ::kill(pid_t(app->processId()), SIGTERM);
        QVERIFY(app->waitForFinished(10000));
    }

    void signalsEndTheAppCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalsEndTheAppCleanly()
    {
        QFETCH(int, signal);
        QProcess *app = launch();
        QVERIFY(app);
        QVERIFY(menuOf(app->processId()));
        ::kill(pid_t(app->processId()), signal);
        QVERIFY(app->waitForFinished(appWait));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
    }

    // A stored prompt of 5 MB once kept the window's thread busy for many minutes, deaf to
    // SIGTERM; it is cut on load.
    void hugeStoredPromptLeavesTheAppAnswering()
    {
        storeHugePrompt();

        QProcess *app = launch();
        QVERIFY(app);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleMainWindow(app->processId()).isEmpty(), 30000);
        QVERIFY(menuOf(app->processId()));
        ::kill(pid_t(app->processId()), SIGTERM);
        QVERIFY(app->waitForFinished(15000));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
