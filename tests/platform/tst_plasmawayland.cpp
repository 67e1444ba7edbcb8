// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// KDE Plasma on Wayland: a real plasmashell on kwin_wayland with two virtual outputs, each
// primary in turn. Read back from the shell's own settings and from kwin's screenshots.
#include "platform/plasmadesktopbackground.h"
#include "platformtest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace PlatformTest;

namespace {
const QString busName = QStringLiteral("plasma-wayland");

QDBusConnection bus()
{
    return QDBusConnection(busName);
}

QRect outputArea(const QString &output)
{
    return output == u"Virtual-0" ? QRect(0, 0, 640, 720) : QRect(640, 0, 640, 720);
}

// One pixel as kwin composites it, through its screenshot interface.
QColor screenPixel(int x, int y)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    QVariantMap shot;
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureArea"));
        call << x << y << 1u << 1u << QVariantMap()
             << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
        ::close(fds[1]);
        const QDBusReply<QVariantMap> reply = bus().call(call, QDBus::Block, shownTimeoutMs);
        if (!reply.isValid()) {
            ::close(fds[0]);
            return {};
        }
        shot = reply.value();
    } // the message's copy of the writing end goes, so that the read below ends
    QFile pipe;
    if (!pipe.open(fds[0], QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fds[0]);
        return {};
    }
    const QByteArray data = pipe.readAll();
    const int width = shot.value(QStringLiteral("width")).toInt();
    const int height = shot.value(QStringLiteral("height")).toInt();
    const int stride = shot.value(QStringLiteral("stride")).toInt();
    const auto format = QImage::Format(shot.value(QStringLiteral("format")).toInt());
    if (width < 1 || height < 1 || data.size() < qsizetype(stride) * height)
        return {};
    const QImage image(reinterpret_cast<const uchar *>(data.constData()), width, height, stride,
                       format);
    return image.pixelColor(0, 0);
}
} // namespace

class TestPlasmaWayland : public QObject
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
    Daemon m_kwin;
    Daemon m_shell;
    QProcessEnvironment m_env;
};

void TestPlasmaWayland::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
    QVERIFY2(!installed.isEmpty(), "kwin_wayland missing");
    // The installed one carries a file capability that exec refuses here; a copy has none.
    const QString kwin = m_dir.filePath(QStringLiteral("kwin_wayland"));
    QVERIFY(QFile::copy(installed, kwin));
    QVERIFY(QFile::setPermissions(kwin, QFile::ReadOwner | QFile::ExeOwner));

    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    QVERIFY2(startBus(m_bus, socket), m_bus.output().constData());
    QDBusConnection connection = QDBusConnection::connectToBus(address, busName);
    QVERIFY(connection.isConnected());

    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    m_env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    m_env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    m_env.insert(QStringLiteral("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    m_env.remove(QStringLiteral("DISPLAY"));
    QVERIFY(m_kwin.start(kwin,
                         {"--virtual", "--output-count", "2", "--width", "640", "--height", "720",
                          "--socket", "wayland-velmorra"},
                         m_env));
    const QString display =
        QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("wayland-velmorra"));
    QVERIFY(m_kwin.waitUntil([&] {
        return QFileInfo::exists(display) &&
               connection.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin"));
    }));

    m_env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-velmorra"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    QVERIFY(startPlasmaShell(m_shell, connection, m_env, 2));
}

void TestPlasmaWayland::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(busName);
    m_shell.stop();
    m_kwin.stop();
    m_bus.stop();
}

void TestPlasmaWayland::setsPrimaryMonitor_data()
{
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QColor>("color");
    QTest::newRow("primary second") << "Virtual-1"
                                    << "Virtual-0" << QColor(200, 0, 0);
    QTest::newRow("primary first") << "Virtual-0"
                                   << "Virtual-1" << QColor(0, 200, 0);
}

void TestPlasmaWayland::setsPrimaryMonitor()
{
    QFETCH(QString, primary);
    QFETCH(QString, other);
    QFETCH(QColor, color);
    // On Wayland the primary is the output of the first priority.
    QProcess doctor;
    doctor.setProcessEnvironment(m_env);
    doctor.start(QStringLiteral("kscreen-doctor"), {"output." + primary + ".priority.1"});
    QVERIFY(doctor.waitForFinished(shownTimeoutMs) && doctor.exitCode() == 0);
    checkPlasmaSetsPrimary(bus(), m_dir.path(), primary, outputArea(primary), outputArea(other),
                           color, screenPixel);
}

QTEST_GUILESS_MAIN(TestPlasmaWayland)
#include "tst_plasmawayland.moc"
