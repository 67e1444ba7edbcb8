// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "statusnotifierwatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Started at login, the app may be up before the panel that hosts its tray icon; the icon must
// reach the host once it is there. Here the host comes only after the app is on the bus.
class TestLateTrayHost : public QObject
{
    Q_OBJECT

    static void startAtLogin(QProcess &app)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Under Xvfb GL means llvmpipe, whose JIT frames deadlock the sanitizers' slow unwinder.
        environment.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VELMORRA_BINARY), {u"--background"_s});
    }

    static void quitThroughTheMenu(QProcess &app, const StatusNotifierWatcher &watcher)
    {
        DBusMenuClient menu(watcher.registeredItems().first());
        QVERIFY(QTest::qWaitFor([&] { return bool(menu.entries()); }, 15000));
        QVERIFY(menu.click(menu.entry(u"Quit"_s).id));
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitCode(), 0);
    }

private slots:
    void iconReachesAHostThatComesLater()
    {
        QProcess app;
        startAtLogin(app);
        QVERIFY(app.waitForStarted(5000));

        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        const auto onTheBus = [&] {
            const QStringList names = bus->registeredServiceNames().value();
            return std::any_of(names.begin(), names.end(), [&](const QString &name) {
                return bus->servicePid(name).value() == app.processId();
            });
        };
        QVERIFY(QTest::qWaitFor(onTheBus, 30000));

        StatusNotifierWatcher *watcher = new StatusNotifierWatcher;
        QVERIFY(watcher->start());
        QVERIFY(QTest::qWaitFor([&] { return !watcher->registeredItems().isEmpty(); }, 30000));
        quitThroughTheMenu(app, *watcher);
        delete watcher;
    }

    // With the panel up at login the icon shows at once, and the tray alone stays without what
    // only a window or a stored legacy key needs: the SVG icon plugin, QML modules, libsecret.
    void trayAtLoginLoadsNothingOnlyAWindowNeeds()
    {
        auto watcher = std::make_unique<StatusNotifierWatcher>();
        QVERIFY(watcher->start());
        QProcess app;
        startAtLogin(app);
        QVERIFY(app.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return !watcher->registeredItems().isEmpty(); }, 30000));
        // Its menu answers from the event loop: start-up is over.
        DBusMenuClient menu(watcher->registeredItems().first());
        QVERIFY(QTest::qWaitFor([&] { return bool(menu.entries()); }, 15000));
        QFile maps(u"/proc/%1/maps"_s.arg(app.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        QVERIFY(loaded.contains("libQt6Core"));
        for (const char *library : {"libqsvgicon", "/qml/", "libsecret-1"})
            QVERIFY2(!loaded.contains(library), library);
        quitThroughTheMenu(app, *watcher);
    }
};

QTEST_GUILESS_MAIN(TestLateTrayHost)
#include "tst_latetrayhost.moc"
