// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// KDE Plasma: a real plasmashell under Xvfb on a bus of the test's own, so that every service the
// shell starts on it ends with the test.
#include "platform/plasmadesktopbackground.h"
#include "platformtest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

class TestPlasmaDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scriptInterfaceAsUsed();
    void setsPrimaryDesktop_data();
    void setsPrimaryDesktop();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    Daemon m_bus;
    Daemon m_shell;
    QString m_address;
};

void TestPlasmaDesktop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    m_address = QStringLiteral("unix:path=") + socket;
    QVERIFY2(startBus(m_bus, socket), m_bus.output().constData());
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("plasma-test"));
    QVERIFY(bus.isConnected());

    // Before the shell is up the backend says so.
    const QString early = writePicture(m_dir.path(), QStringLiteral("early.png"), Qt::gray);
    PlasmaDesktopBackground plasma(bus);
    QCOMPARE(await(plasma.setPicture(early, {})).description,
             QStringLiteral("the Plasma desktop is not running"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    QVERIFY(m_shell.start(QStringLiteral("plasmashell"), {}, env));
    QVERIFY(m_shell.waitUntil([&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.plasmashell")) &&
               plasmaScript(bus, QStringLiteral("print(desktops().length)"), 5000).toInt() > 0;
    }));
}

void TestPlasmaDesktop::scriptInterfaceAsUsed()
{
    // What the scripts rely on, as this Plasma offers it; Plasma 6 documents the same.
    const QDBusMessage call = plasmaScriptCall(
        QStringLiteral("var d = desktops().filter(function (x) { return x.screen === 0; })[0];\n"
                       "print([typeof d.writeConfig, typeof d.readConfig, typeof d.reloadConfig,\n"
                       "       typeof d.wallpaperPlugin, typeof JSON.stringify].join());\n"));
    const QDBusReply<QString> reply =
        QDBusConnection(QStringLiteral("plasma-test")).call(call, QDBus::Block, 10000);
    QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));
    QCOMPARE(reply.value().trimmed(), QStringLiteral("function,function,function,string,function"));
}

void TestPlasmaDesktop::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("plasma-test"));
    m_shell.stop();
    m_bus.stop();
}

void TestPlasmaDesktop::setsPrimaryDesktop_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QColor>("color");
    int i = 0;
    for (const auto &[tag, name] : awkwardNames())
        QTest::newRow(tag) << name << caseColor(i++);
    QTest::newRow("script syntax")
        << QStringLiteral("x\"); print(\"pwned\"); (\"'.png") << caseColor(0);
}

void TestPlasmaDesktop::setsPrimaryDesktop()
{
    QFETCH(QString, fileName);
    QFETCH(QColor, color);
    const QString path = writePicture(m_dir.path(), fileName, color, QSize(64, 36));
    PlasmaDesktopBackground plasma(QDBusConnection(QStringLiteral("plasma-test")));
    const DesktopOutcome outcome = await(plasma.setPicture(path, QStringLiteral("R")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    // The shell paints it: the desktop covers the screen below the panel.
    QVERIFY2(waitFor([&] { return near(rootPixel(640, 300), color); }),
             qPrintable(rootPixel(640, 300).name()));
}

QTEST_MAIN(TestPlasmaDesktop)
#include "tst_plasmadesktop.moc"
