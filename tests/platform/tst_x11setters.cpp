// The X11 setters on a real X server with two monitors side by side, the right one primary.
#include "platform/x11desktopbackground.h"
#include "platformtest.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

Q_DECLARE_METATYPE(X11DesktopBackground::Tool)

namespace {
const QPoint leftMonitor(100, 100);
const QPoint rightMonitor(1000, 100);

bool paintRoot(const QColor &color)
{
    return QProcess::execute(QStringLiteral("hsetroot"),
                             {QStringLiteral("-solid"), color.name()}) == 0;
}

} // namespace

class TestX11Setters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setsPicture_data();
    void setsPicture();
    void xwallpaperNeedsARandrOutput();

private:
    QTemporaryDir m_dir;
    std::shared_ptr<ProcessRunner> m_runner = std::make_shared<ProcessRunner>();
};

void TestX11Setters::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("R"));
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().x(), 640);
}

void TestX11Setters::setsPicture_data()
{
    QTest::addColumn<X11DesktopBackground::Tool>("tool");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("primaryOnly");
    QTest::addColumn<QString>("fileName");
    const struct
    {
        const char *name;
        X11DesktopBackground::Tool tool;
        const char *screen;
        bool primaryOnly;
    } tools[] = {
        // Xvfb has one RandR output, "screen", under both monitors.
        {"xwallpaper", X11DesktopBackground::Tool::Xwallpaper, "screen", false},
        {"feh", X11DesktopBackground::Tool::Feh, "R", false},
        {"nitrogen", X11DesktopBackground::Tool::Nitrogen, "R", true},
        {"hsetroot", X11DesktopBackground::Tool::Hsetroot, "R", false},
    };
    for (const auto &t : tools) {
        for (const auto &[tag, name] : awkwardNames()) {
            QTest::addRow("%s, %s", t.name, tag)
                << t.tool << QString::fromLatin1(t.screen) << t.primaryOnly << name;
        }
    }
}

void TestX11Setters::setsPicture()
{
    QFETCH(X11DesktopBackground::Tool, tool);
    QFETCH(QString, screen);
    QFETCH(bool, primaryOnly);
    QFETCH(QString, fileName);

    const QString program = m_runner->findProgram(X11DesktopBackground::toolNames().at(int(tool)));
    QVERIFY2(!program.isEmpty(), "setter not installed");
    const QString path = writePicture(m_dir.path(), fileName, QColor(0, 200, 0), QSize(64, 36));
    QVERIFY(paintRoot(Qt::blue));
    QVERIFY(near(rootPixel(rightMonitor.x(), rightMonitor.y()), Qt::blue));

    X11DesktopBackground backend(m_runner, tool, program);
    const DesktopOutcome outcome = await(backend.setPicture(path, screen));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QVERIFY(near(rootPixel(rightMonitor.x(), rightMonitor.y()), QColor(0, 200, 0)));
    const QColor left = rootPixel(leftMonitor.x(), leftMonitor.y());
    if (primaryOnly)
        QVERIFY2(near(left, Qt::blue), qPrintable(left.name()));
    else
        QVERIFY2(near(left, QColor(0, 200, 0)), qPrintable(left.name()));
}

void TestX11Setters::xwallpaperNeedsARandrOutput()
{
    // The monitors here are not RandR outputs: xwallpaper skips the name and still exits 0.
    const QString program = m_runner->findProgram(QStringLiteral("xwallpaper"));
    QVERIFY(!program.isEmpty());
    const QString path = writePicture(m_dir.path(), QStringLiteral("x.png"), Qt::green);
    QVERIFY(paintRoot(Qt::blue));
    X11DesktopBackground backend(m_runner, X11DesktopBackground::Tool::Xwallpaper, program);
    const DesktopOutcome outcome = await(backend.setPicture(path, QStringLiteral("R")));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, QStringLiteral("xwallpaper found no output named R"));
    QVERIFY(near(rootPixel(rightMonitor.x(), rightMonitor.y()), Qt::blue));
    QVERIFY(near(rootPixel(leftMonitor.x(), leftMonitor.y()), Qt::blue));
}

QTEST_MAIN(TestX11Setters)
#include "tst_x11setters.moc"
