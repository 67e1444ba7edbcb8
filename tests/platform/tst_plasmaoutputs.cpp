// KDE Plasma on two real RandR outputs (Xorg's dummy driver), each primary in turn: the shell's
// own settings and the pixels of both monitors.
#include "platform/plasmadesktopbackground.h"
#include "platformtest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace PlatformTest;

namespace {
const QString busName = QStringLiteral("plasma-outputs");

QRect outputArea(const QString &output)
{
    return output == u"DUMMY0" ? QRect(0, 0, 640, 720) : QRect(640, 0, 640, 720);
}

QString evaluate(const QString &script)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    const QDBusReply<QString> reply = QDBusConnection(busName).call(call, QDBus::Block, 10000);
    return reply.isValid() ? reply.value().trimmed() : QString();
}

// The picture of the desktop that lies on the monitor at `x`, as the shell keeps it.
QString imageAt(int x)
{
    return evaluate(QStringLiteral("var d = desktops().filter(function (d) {\n"
                                   "    var g = screenGeometry(d.screen);\n"
                                   "    return d.screen >= 0 && g.x <= %1 && %1 < g.x + g.width;\n"
                                   "})[0];\n"
                                   "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", "
                                   "\"General\"];\n"
                                   "print(String(d.readConfig(\"Image\")));\n")
                        .arg(x));
}

bool makePrimary(const QString &output)
{
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), {"--output", output, "--primary"});
    return xrandr.waitForFinished(shownTimeoutMs) && xrandr.exitCode() == 0 &&
           waitFor([&] { return QGuiApplication::primaryScreen()->name() == output; });
}
} // namespace

class TestPlasmaOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setsPrimaryMonitor_data();
    void setsPrimaryMonitor();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    Daemon m_bus;
    Daemon m_shell;
};

void TestPlasmaOutputs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(waitFor([] { return QGuiApplication::screens().size() == 2; }));
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    QVERIFY2(startBus(m_bus, socket), m_bus.output().constData());
    QDBusConnection bus = QDBusConnection::connectToBus(address, busName);
    QVERIFY(bus.isConnected());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    QVERIFY(m_shell.start(QStringLiteral("plasmashell"), {}, env));
    // Up once it has a desktop on each monitor.
    QVERIFY(m_shell.waitUntil([&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.plasmashell")) &&
               evaluate(QStringLiteral("print(desktops().filter(function (d) { return d.screen "
                                       ">= 0; }).length)")) == u"2";
    }));
}

void TestPlasmaOutputs::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(busName);
    m_shell.stop();
    m_bus.stop();
}

void TestPlasmaOutputs::setsPrimaryMonitor_data()
{
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QColor>("color");
    QTest::newRow("primary second") << "DUMMY1"
                                    << "DUMMY0" << QColor(200, 0, 0);
    QTest::newRow("primary first") << "DUMMY0"
                                   << "DUMMY1" << QColor(0, 200, 0);
}

void TestPlasmaOutputs::setsPrimaryMonitor()
{
    QFETCH(QString, primary);
    QFETCH(QString, other);
    QFETCH(QColor, color);
    QVERIFY(makePrimary(primary));
    const QRect area = outputArea(primary), otherArea = outputArea(other);
    // Plasma counts the primary as its screen 0 once it has followed the change.
    QVERIFY(waitFor([&] {
        return evaluate(QStringLiteral("print(screenGeometry(0).x)")) == QString::number(area.x());
    }));
    const QString otherBefore = imageAt(otherArea.x());

    const QString path =
        writePicture(m_dir.path(), "it's " + primary + ".png", color, QSize(64, 36));
    PlasmaDesktopBackground plasma{QDBusConnection(busName)};
    const DesktopOutcome outcome = await(plasma.setPicture(path, primary));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    QCOMPARE(QUrl(imageAt(area.x())).toLocalFile(), path);
    QCOMPARE(imageAt(otherArea.x()), otherBefore);
    // Above the panel, which sits at the bottom of the primary.
    QVERIFY2(waitFor([&] { return near(rootPixel(area.center().x(), 300), color); }),
             qPrintable(rootPixel(area.center().x(), 300).name()));
    QVERIFY2(!near(rootPixel(otherArea.center().x(), 300), color),
             "the other monitor keeps its picture");
}

QTEST_MAIN(TestPlasmaOutputs)
#include "tst_plasmaoutputs.moc"
