// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The X11 setters on a real X server with two monitors side by side, the right one primary.
#include "platform/randrlayout.h"
#include "platform/x11desktopbackground.h"
#include "platformtest.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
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

bool xrandr(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

const QString halfMode = QStringLiteral("velmorra-640x720");

} // namespace

class TestX11Setters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setsPicture_data();
    void setsPicture();
    void readsRandrLayout();
    void xwallpaperFallsBackToWholeScreen();
    void xwallpaperFindsOutputByArea();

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
    QTest::addColumn<QString>("detail");
    const struct
    {
        const char *name;
        X11DesktopBackground::Tool tool;
        const char *screen;
        bool primaryOnly;
        const char *detail;
    } tools[] = {
        // Xvfb has one RandR output, "screen", under both monitors, and R is not its monitor.
        {"xwallpaper", X11DesktopBackground::Tool::Xwallpaper, "R", false,
         "fell back to every monitor: no RandR output shows monitor R"},
        {"feh", X11DesktopBackground::Tool::Feh, "R", false, ""},
        {"nitrogen", X11DesktopBackground::Tool::Nitrogen, "R", true, ""},
        // hsetroot gets the whole screen with the picture on R alone.
        {"hsetroot", X11DesktopBackground::Tool::Hsetroot, "R", true, ""},
    };
    for (const auto &t : tools) {
        for (const auto &[tag, name] : awkwardNames()) {
            QTest::addRow("%s, %s", t.name, tag)
                << t.tool << QString::fromLatin1(t.screen) << t.primaryOnly << name
                << QString::fromLatin1(t.detail);
        }
    }
}

void TestX11Setters::setsPicture()
{
    QFETCH(X11DesktopBackground::Tool, tool);
    QFETCH(QString, screen);
    QFETCH(bool, primaryOnly);
    QFETCH(QString, fileName);
    QFETCH(QString, detail);

    const QString program = m_runner->findProgram(X11DesktopBackground::toolNames().at(int(tool)));
    QVERIFY2(!program.isEmpty(), "setter not installed");
    const QString path = writePicture(m_dir.path(), fileName, QColor(0, 200, 0), QSize(64, 36));
    QVERIFY(paintRoot(Qt::blue));
    QVERIFY(near(rootPixel(rightMonitor.x(), rightMonitor.y()), Qt::blue));

    X11DesktopBackground backend(m_runner, tool, program);
    const DesktopOutcome outcome = await(backend.setPicture(path, screen));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, detail);
    QVERIFY(near(rootPixel(rightMonitor.x(), rightMonitor.y()), QColor(0, 200, 0)));
    const QColor left = rootPixel(leftMonitor.x(), leftMonitor.y());
    if (primaryOnly)
        QVERIFY2(near(left, Qt::blue), qPrintable(left.name()));
    else
        QVERIFY2(near(left, QColor(0, 200, 0)), qPrintable(left.name()));
}

void TestX11Setters::readsRandrLayout()
{
    const RandrLayout layout = RandrLayout::current();
    QCOMPARE(layout.outputs.size(), 1);
    QCOMPARE(layout.outputs.first().name, QStringLiteral("screen"));
    QCOMPARE(layout.outputs.first().geometry, QRect(0, 0, 1280, 720));
    QCOMPARE(layout.monitors.size(), 2);
    for (const auto &monitor : layout.monitors) {
        if (monitor.name == u"R") {
            QVERIFY(monitor.primary);
            QCOMPARE(monitor.geometry, QRect(640, 0, 640, 720));
            QVERIFY(monitor.outputs.isEmpty());
        } else {
            QCOMPARE(monitor.name, QStringLiteral("L"));
            QCOMPARE(monitor.outputs, QStringList{"screen"});
        }
    }
    QCOMPARE(layout.outputsShowing(QGuiApplication::primaryScreen()->name()), QStringList());
    QCOMPARE(layout.outputsShowing(QStringLiteral("L")), QStringList{"screen"});
}

void TestX11Setters::xwallpaperFallsBackToWholeScreen()
{
    // Monitor R shows part of an output it does not own: xwallpaper would skip the name "R"
    // and exit 0 having set nothing.
    const QString program = m_runner->findProgram(QStringLiteral("xwallpaper"));
    QVERIFY(!program.isEmpty());
    const QString path = writePicture(m_dir.path(), QStringLiteral("x.png"), Qt::green);
    QVERIFY(paintRoot(Qt::blue));
    X11DesktopBackground backend(m_runner, X11DesktopBackground::Tool::Xwallpaper, program);
    const DesktopOutcome outcome = await(backend.setPicture(path, QStringLiteral("R")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail,
             QStringLiteral("fell back to every monitor: no RandR output shows monitor R"));
    QVERIFY(near(rootPixel(rightMonitor.x(), rightMonitor.y()), Qt::green));
    QVERIFY(near(rootPixel(leftMonitor.x(), leftMonitor.y()), Qt::green));
}

void TestX11Setters::xwallpaperFindsOutputByArea()
{
    // The output shrinks to the left monitor's area, and that monitor gives up its claim on it:
    // a monitor named after nothing, found by where it lies.
    xrandr({"--newmode", halfMode, "0", "640", "0", "0", "0", "720", "0", "0", "0"});
    QVERIFY(xrandr({"--addmode", "screen", halfMode}));
    auto restore = qScopeGuard([] {
        xrandr({"--fb", "1280x720", "--output", "screen", "--mode", "1280x720"});
        xrandr({"--delmonitor", "L"});
        xrandr({"--setmonitor", "L", "640/169x720/190+0+0", "screen"});
        xrandr({"--delmode", "screen", halfMode});
    });
    QVERIFY(xrandr({"--fb", "1280x720", "--output", "screen", "--mode", halfMode}));
    // The server then lists the output as a monitor of its own name too.
    QVERIFY(xrandr({"--delmonitor", "L"}));
    QVERIFY(xrandr({"--setmonitor", "L", "640/169x720/190+0+0", "none"}));
    QVERIFY(waitFor([] {
        const RandrLayout layout = RandrLayout::current();
        return !layout.outputs.isEmpty() &&
               layout.outputs.first().geometry == QRect(0, 0, 640, 720) &&
               layout.outputsShowing(QStringLiteral("L")) == QStringList{"screen"};
    }));

    const QString program = m_runner->findProgram(QStringLiteral("xwallpaper"));
    const QString path = writePicture(m_dir.path(), QStringLiteral("area.png"), Qt::green);
    QVERIFY(paintRoot(Qt::blue));
    X11DesktopBackground backend(m_runner, X11DesktopBackground::Tool::Xwallpaper, program);
    const DesktopOutcome outcome = await(backend.setPicture(path, QStringLiteral("L")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    QVERIFY(near(rootPixel(leftMonitor.x(), leftMonitor.y()), Qt::green));
    QVERIFY2(near(rootPixel(rightMonitor.x(), rightMonitor.y()), Qt::blue),
             "the other monitor keeps its picture");
}

QTEST_MAIN(TestX11Setters)
#include "tst_x11setters.moc"
