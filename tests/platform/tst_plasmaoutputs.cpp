// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// KDE Plasma on two real RandR outputs (Xorg's dummy driver), each primary in turn: the shell's
// own settings and the pixels of both monitors.
#include "platform/plasmadesktopbackground.h"
#include "platformtest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

namespace {
const QString busName = QStringLiteral("plasma-outputs");

QRect outputArea(const QString &output)
{
    return output == u"DUMMY0" ? QRect(0, 0, 640, 720) : QRect(640, 0, 640, 720);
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
    QVERIFY(startPlasmaShell(m_shell, bus, env, 2));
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
    checkPlasmaSetsPrimary(QDBusConnection(busName), m_dir.path(), primary, outputArea(primary),
                           outputArea(other), color, rootPixel);
}

QTEST_MAIN(TestPlasmaOutputs)
#include "tst_plasmaoutputs.moc"
