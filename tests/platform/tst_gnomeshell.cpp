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

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace PlatformTest;

namespace {

const QString busName = QStringLiteral("gnome-shell-test");

// Where the shell says READY=1 once its start-up is complete, as it tells a service manager
// (NOTIFY_SOCKET).
class ReadyNotice
{
public:
    ReadyNotice() = default;
    ReadyNotice(const ReadyNotice &) = delete;
    ReadyNotice &operator=(const ReadyNotice &) = delete;
    ~ReadyNotice()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool listen(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof(address.sun_path))
            return false;
        memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        return m_fd >= 0 &&
               ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    }

    // Whether READY=1 has come (read without waiting).
    bool ready()
    {
        char buffer[4096];
        ssize_t size;
        while ((size = ::recv(m_fd, buffer, sizeof(buffer), 0)) > 0) {
            for (const QByteArray &line : QByteArray(buffer, int(size)).split('\n'))
                m_ready = m_ready || line == "READY=1";
        }
        return m_ready;
    }

private:
    int m_fd = -1;
    bool m_ready = false;
};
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
    ReadyNotice m_notice;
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
    const QString notice = m_dir.filePath(QStringLiteral("notify"));
    QVERIFY(m_notice.listen(notice));
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notice);
    // On a busy machine the shell now and then stops for good part way through its start-up
    // (its output ends, it answers no call); a second start is a shell of its own.
    bool ready = false;
    for (int attempt = 1; attempt <= 2 && !ready; ++attempt) {
        m_shell.stop();
        QVERIFY(m_shell.start(QStringLiteral("gnome-shell"),
                              {QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"),
                               QStringLiteral("640x360")},
                              env));
        ready = m_shell.waitUntil([&] { return m_notice.ready(); },
                                  attempt == 1 ? readyTimeoutMs / 2 : readyTimeoutMs);
    }
    QVERIFY(ready);
    // Then its screenshot service answers.
    QVERIFY(m_shell.waitUntil([&] { return shownAt({320, 200}).isValid(); }));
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
