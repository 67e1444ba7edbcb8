// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// GNOME: a real gnome-shell, headless with one virtual monitor, on buses of the test's own; what
// it paints is read back through its screenshot service.
#include "platform/gnomedesktopbackground.h"
#include "platformtest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

namespace {

const QString busName = QStringLiteral("gnome-shell-test");
} // namespace

class TestGnomeShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setsPicture_data();
    void setsPicture();
    void cleanupTestCase();

private:
    QColor shownAt(QPoint point);

    QTemporaryDir m_dir;
    Daemon m_systemBus;
    Daemon m_sessionBus;
    Daemon m_shell;
};

void TestGnomeShell::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // gnome-shell looks for logind on the system bus; an empty one will do.
    const QString systemSocket = m_dir.filePath(QStringLiteral("system_bus"));
    const QString sessionSocket = m_dir.filePath(QStringLiteral("session_bus"));
    qputenv("GSETTINGS_BACKEND", "dconf");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(sessionSocket));
    QVERIFY(startBus(m_systemBus, systemSocket));
    QVERIFY(startBus(m_sessionBus, sessionSocket));
    QDBusConnection bus = QDBusConnection::connectToBus(
        QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), busName);
    QVERIFY(bus.isConnected());
    // The shell lets only a few names take screenshots; this is one of them.
    QVERIFY(bus.registerService(QStringLiteral("org.gnome.Screenshot")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + systemSocket);
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // On a busy machine the shell now and then stops for good part way through its start-up,
    // while it starts its input method daemon: its output ends there and no call gets an answer.
    // A second start is a shell of its own.
    bool ready = false;
    for (int attempt = 1; attempt <= 2 && !ready; ++attempt) {
        m_shell.stop();
        // No Xwayland: it would reserve its display by lock files in the shared /tmp, which a
        // shell ended with the test leaves behind.
        QVERIFY(m_shell.start(QStringLiteral("gnome-shell"),
                              {QStringLiteral("--headless"), QStringLiteral("--no-x11"),
                               QStringLiteral("--virtual-monitor"), QStringLiteral("640x360")},
                              env));
        // Up once its screenshot service answers.
        ready = m_shell.waitUntil(
            [&] {
                return shownAt({320, 200}).isValid();
            },
            attempt == 1 ? readyTimeoutMs * 3 / 4 : readyTimeoutMs);
    }
    QVERIFY(ready);
}

void TestGnomeShell::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(busName);
    m_shell.stop();
    m_sessionBus.stop();
    m_systemBus.stop();
}

QColor TestGnomeShell::shownAt(QPoint point)
{
    const QString file = m_dir.filePath(QStringLiteral("shot.png"));
    QFile::remove(file);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
    call << false << false << file;
    const QDBusMessage reply = QDBusConnection(busName).call(call, QDBus::Block, 30000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    const QImage image(file);
    return image.isNull() ? QColor() : image.pixelColor(point);
}

void TestGnomeShell::setsPicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QColor>("color");
    int i = 0;
    for (const auto &[tag, name] : awkwardNames())
        QTest::newRow(tag) << name << caseColor(i++);
}

void TestGnomeShell::setsPicture()
{
    QFETCH(QString, fileName);
    QFETCH(QColor, color);
    const QString path = writePicture(m_dir.path(), fileName, color, QSize(64, 36));
    auto runner = std::make_shared<ProcessRunner>();
    GnomeDesktopBackground gnome(runner, runner->findProgram(QStringLiteral("gsettings")));
    const DesktopOutcome outcome = await(gnome.setPicture(path, QStringLiteral("Meta-0")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QVERIFY2(waitFor([&] {
                 return near(shownAt({320, 200}), color, 10);
             }),
             qPrintable(shownAt({320, 200}).name()));
}

QTEST_GUILESS_MAIN(TestGnomeShell)
#include "tst_gnomeshell.moc"
