#include "statusnotifierwatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// Started at login, the app may be up before the panel that hosts its tray icon; the icon must
// reach the host once it is there. Here the host comes only after the app is on the bus.
class TestLateTrayHost : public QObject
{
    Q_OBJECT

private slots:
    void iconReachesAHostThatComesLater()
    {
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Under Xvfb GL means llvmpipe, whose JIT frames deadlock the sanitizers' slow unwinder.
        environment.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VELMORRA_BINARY), {u"--background"_s});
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
        DBusMenuClient menu(watcher->registeredItems().first());
        QVERIFY(QTest::qWaitFor([&] { return bool(menu.entries()); }, 15000));
        QVERIFY(menu.click(menu.entry(u"Quit"_s).id));
        QVERIFY(app.waitForFinished(15000));
        QCOMPARE(app.exitCode(), 0);
        delete watcher;
    }
};

QTEST_GUILESS_MAIN(TestLateTrayHost)
#include "tst_latetrayhost.moc"
