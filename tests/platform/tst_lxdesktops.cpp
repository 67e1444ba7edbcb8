// LXQt and LXDE: real pcmanfm-qt and pcmanfm desktops under Xvfb.
#include "platform/lxdedesktopbackground.h"
#include "platform/lxqtdesktopbackground.h"
#include "platform/processtable.h"
#include "platformtest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

namespace {
// Whether the process shows a window on the X server.
bool showsWindow(qint64 pid)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(pid)});
    return xdotool.waitForFinished(shownTimeoutMs) && xdotool.exitCode() == 0 &&
           !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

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
    void lxqt_data();
    void lxqt();
    void lxde_data();
    void lxde();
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
    const DesktopOutcome outcome = await(lxde.setPicture(path, QStringLiteral("screen")));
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
    QVERIFY2(waitFor([&] { return near(rootPixel(640, 360), color); }),
             qPrintable(rootPixel(640, 360).name()));
    // The call ends; only the desktop itself stays.
    QVERIFY(waitFor([] { return ProcessTable::find(QStringLiteral("pcmanfm")).size() == 1; }));
}

QTEST_MAIN(TestLxDesktops)
#include "tst_lxdesktops.moc"
