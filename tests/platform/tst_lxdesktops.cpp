// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// LXQt and LXDE: real pcmanfm-qt and pcmanfm desktops under Xvfb.
#include "platform/lxdedesktopbackground.h"
#include "platform/lxqtdesktopbackground.h"
#include "platform/processtable.h"
#include "platformtest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

namespace {
// Where each desktop takes requests from later instances of itself (--set-wallpaper).
bool lxqtListens()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.pcmanfm.PCManFM"));
}

bool lxdeListens()
{
    return !QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                .entryList({QStringLiteral("pcmanfm-socket-*")}, QDir::System)
                .isEmpty();
}
} // namespace

class TestLxDesktops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutDesktopNothingRuns();
    void desktopOfAnotherSessionIsNotRunning();
    void lxqt_data();
    void lxqt();
    void lxde_data();
    void lxde();
    void lxdeCannotReachThePrimary();
    void cleanupTestCase();

private:
    void names();
    void startDesktop(const QString &program, const QStringList &arguments,
                      const std::function<bool()> &listens);

    QTemporaryDir m_dir;
    Daemon m_desktop;
    QString m_running;
    std::shared_ptr<ProcessRunner> m_runner = std::make_shared<ProcessRunner>();
};

void TestLxDesktops::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestLxDesktops::cleanupTestCase()
{
    m_desktop.stop();
}

void TestLxDesktops::startDesktop(const QString &program, const QStringList &arguments,
                                  const std::function<bool()> &listens)
{
    if (m_running == program)
        return;
    m_desktop.stop();
    m_running.clear();
    QVERIFY(m_desktop.start(program, arguments));
    // Up once it takes requests from other instances (else --set-wallpaper would become the
    // desktop itself) and shows its desktop window.
    QVERIFY(m_desktop.waitUntil(
        [&] { return listens() && showsWindow(m_desktop.process().processId()); }));
    m_running = program;
}

void TestLxDesktops::withoutDesktopNothingRuns()
{
    // pcmanfm would turn into the desktop itself and never exit; pcmanfm-qt would do nothing.
    auto runner = std::make_shared<FakeRunner>();
    const QString path = writePicture(m_dir.path(), QStringLiteral("n.png"), Qt::red);
    LxdeDesktopBackground lxde(runner, QStringLiteral("pcmanfm"));
    LxqtDesktopBackground lxqt(runner, QStringLiteral("pcmanfm-qt"));
    QCOMPARE(await(lxde.setPicture(path, {})).description,
             QStringLiteral("the LXDE desktop (pcmanfm --desktop) is not running"));
    QCOMPARE(await(lxqt.setPicture(path, {})).description,
             QStringLiteral("the LXQt desktop (pcmanfm-qt --desktop) is not running"));
    QVERIFY(runner->calls.isEmpty());
}

void TestLxDesktops::desktopOfAnotherSessionIsNotRunning()
{
    // The same user's desktops on another display, with a session bus of their own.
    Daemon display;
    QVERIFY(display.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-noreset", "-nolisten",
                                                   "tcp", "-screen", "0", "320x200x24"}));
    static const QRegularExpression number(QStringLiteral("^(\\d+)$"),
                                           QRegularExpression::MultilineOption);
    QString other;
    QVERIFY(waitFor([&] {
        other = number.match(QString::fromLatin1(display.output())).captured(1);
        return !other.isEmpty();
    }));
    const QString socket = m_dir.filePath(QStringLiteral("other-bus"));
    Daemon bus;
    QVERIFY(bus.start(QStringLiteral("dbus-daemon"),
                      {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}));
    QVERIFY(waitFor([&] { return QFileInfo::exists(socket); }));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + other);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("other-config")));
    Daemon lxde, lxqt;
    QVERIFY(lxde.start(QStringLiteral("pcmanfm"), {"--desktop", "--profile", "LXDE"}, env));
    QVERIFY(lxqt.start(QStringLiteral("pcmanfm-qt"), {"--desktop", "--profile=lxqt"}, env));
    // Up once each answers its own session: pcmanfm on its display's socket, pcmanfm-qt on
    // its bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QVERIFY2(waitFor([&] { return QFileInfo::exists(runtime + "/pcmanfm-socket--" + other); }),
             lxde.output().constData());
    {
        QDBusConnection otherBus =
            QDBusConnection::connectToBus("unix:path=" + socket, QStringLiteral("other-session"));
        QVERIFY2(waitFor([&] {
                     return otherBus.interface()->isServiceRegistered(
                         QStringLiteral("org.pcmanfm.PCManFM"));
                 }),
                 lxqt.output().constData());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other-session"));

    const QString path = writePicture(m_dir.path(), QStringLiteral("o.png"), Qt::red);
    LxdeDesktopBackground lxdeHere(m_runner, m_runner->findProgram(QStringLiteral("pcmanfm")));
    LxqtDesktopBackground lxqtHere(m_runner, m_runner->findProgram(QStringLiteral("pcmanfm-qt")));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(await(lxdeHere.setPicture(path, QStringLiteral("L"))).description,
             QStringLiteral("the LXDE desktop (pcmanfm --desktop) is not running"));
    QCOMPARE(await(lxqtHere.setPicture(path, QStringLiteral("L"))).description,
             QStringLiteral("the LXQt desktop (pcmanfm-qt --desktop) is not running"));
    // Well within one call's time limit (10 s): nothing waited for a desktop elsewhere.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    // Nothing was started that could turn into a desktop of its own.
    QCOMPARE(ProcessTable::find(QStringLiteral("pcmanfm")).size(), 1);
    QCOMPARE(ProcessTable::find(QStringLiteral("pcmanfm-qt")).size(), 1);
}

void TestLxDesktops::names()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QColor>("color");
    int i = 0;
    for (const auto &[tag, name] : awkwardNames())
        QTest::newRow(tag) << name << caseColor(i++);
}

void TestLxDesktops::lxqt_data()
{
    names();
}

void TestLxDesktops::lxqt()
{
    QFETCH(QString, fileName);
    QFETCH(QColor, color);
    startDesktop(QStringLiteral("pcmanfm-qt"), {"--desktop", "--profile=lxqt"}, lxqtListens);
    const QString path =
        writePicture(m_dir.path(), QStringLiteral("lxqt ") + fileName, color, QSize(64, 36));
    LxqtDesktopBackground lxqt(m_runner, m_runner->findProgram(QStringLiteral("pcmanfm-qt")));
    const DesktopOutcome outcome = await(lxqt.setPicture(path, QStringLiteral("screen")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QVERIFY2(waitFor([&] { return near(rootPixel(640, 360), color); }),
             qPrintable(rootPixel(640, 360).name()));
}

void TestLxDesktops::lxde_data()
{
    names();
}

void TestLxDesktops::lxde()
{
    QFETCH(QString, fileName);
    QFETCH(QColor, color);
    startDesktop(QStringLiteral("pcmanfm"), {"--desktop", "--profile", "LXDE"}, lxdeListens);
    const QString path =
        writePicture(m_dir.path(), QStringLiteral("lxde ") + fileName, color, QSize(64, 36));
    LxdeDesktopBackground lxde(m_runner, m_runner->findProgram(QStringLiteral("pcmanfm")));
    QElapsedTimer clock;
    clock.start();
    // Desktop 0, the only one pcmanfm can change, shows the left monitor.
    const DesktopOutcome outcome = await(lxde.setPicture(path, QStringLiteral("L")));
    // It ends well before the tool's own time limit, which it would reach by staying on as the
    // desktop.
    QVERIFY2(clock.elapsed() < ProcessRunner::defaultTimeout.count() * 8 / 10,
             qPrintable(QString::number(clock.elapsed())));
    if (fileName.contains(QLatin1Char('\n'))) {
        QCOMPARE(outcome.description,
                 QStringLiteral("LXDE cannot show a picture whose file name holds a line break"));
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QVERIFY2(waitFor([&] { return near(rootPixel(100, 360), color); }),
             qPrintable(rootPixel(100, 360).name()));
    QVERIFY2(!near(rootPixel(1000, 360), color), "the other monitor keeps its picture");
    // The call ends; only the desktop itself stays.
    QVERIFY(waitFor([] { return ProcessTable::find(QStringLiteral("pcmanfm")).size() == 1; }));
}

void TestLxDesktops::lxdeCannotReachThePrimary()
{
    // The primary R is pcmanfm's desktop 1, out of --set-wallpaper's reach: nothing is changed
    // and nothing is claimed.
    startDesktop(QStringLiteral("pcmanfm"), {"--desktop", "--profile", "LXDE"}, lxdeListens);
    const QColor before = rootPixel(1000, 360);
    const QColor left = rootPixel(100, 360);
    const QString path = writePicture(m_dir.path(), QStringLiteral("primary.png"), Qt::yellow);
    LxdeDesktopBackground lxde(m_runner, m_runner->findProgram(QStringLiteral("pcmanfm")));
    const DesktopOutcome outcome = await(lxde.setPicture(path, QStringLiteral("R")));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, QStringLiteral("the LXDE desktop can change its first monitor "
                                                 "only, not the primary one"));
    QVERIFY(outcome.detail.contains(QLatin1String("the primary monitor R is its desktop 1")));
    QCOMPARE(rootPixel(1000, 360), before);
    QCOMPARE(rootPixel(100, 360), left);
}

QTEST_MAIN(TestLxDesktops)
#include "tst_lxdesktops.moc"
