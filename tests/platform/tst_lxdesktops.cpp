// LXQt and LXDE: real pcmanfm-qt and pcmanfm desktops under Xvfb.
#include "platform/lxdedesktopbackground.h"
#include "platform/lxqtdesktopbackground.h"
#include "platform/processtable.h"
#include "platformtest.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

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
    void startDesktop(const QString &program, const QStringList &arguments);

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

void TestLxDesktops::startDesktop(const QString &program, const QStringList &arguments)
{
    if (m_running == program)
        return;
    m_desktop.stop();
    QVERIFY(m_desktop.start(program, arguments));
    m_running = program;
    // Up once its desktop window covers the root.
    QVERIFY(waitFor([] { return rootPixel(640, 360).isValid(); }));
    QTest::qWait(1500);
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
    startDesktop(QStringLiteral("pcmanfm-qt"), {"--desktop", "--profile=lxqt"});
    const QString path =
        writePicture(m_dir.path(), QStringLiteral("lxqt ") + fileName, color, QSize(64, 36));
    LxqtDesktopBackground lxqt(m_runner, m_runner->findProgram(QStringLiteral("pcmanfm-qt")));
    const DesktopOutcome outcome = await(lxqt.setPicture(path, QStringLiteral("screen")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QVERIFY2(waitFor([&] { return near(rootPixel(640, 360), color); }, 10000),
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
    startDesktop(QStringLiteral("pcmanfm"), {"--desktop", "--profile", "LXDE"});
    const QString path =
        writePicture(m_dir.path(), QStringLiteral("lxde ") + fileName, color, QSize(64, 36));
    LxdeDesktopBackground lxde(m_runner, m_runner->findProgram(QStringLiteral("pcmanfm")));
    QElapsedTimer clock;
    clock.start();
    const DesktopOutcome outcome = await(lxde.setPicture(path, QStringLiteral("screen")));
    QVERIFY(clock.elapsed() < 5000);
    if (fileName.contains(QLatin1Char('\n'))) {
        QCOMPARE(outcome.description,
                 QStringLiteral("LXDE cannot show a picture whose file name holds a line break"));
        return;
    }
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QVERIFY2(waitFor([&] { return near(rootPixel(640, 360), color); }, 10000),
             qPrintable(rootPixel(640, 360).name()));
    // The call ends; only the desktop itself stays.
    QVERIFY(waitFor([] { return ProcessTable::find(QStringLiteral("pcmanfm")).size() == 1; }));
}

QTEST_MAIN(TestLxDesktops)
#include "tst_lxdesktops.moc"
