// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Desktops on two real RandR outputs (Xorg's dummy driver), with each one primary in turn. Every
// case reads the pixels of both monitors as well as what the desktop keeps in its settings.
#include "platform/lxqtdesktopbackground.h"
#include "platform/processtable.h"
#include "platform/randrlayout.h"
#include "platform/x11desktopbackground.h"
#include "platform/xfcedesktopbackground.h"
#include "platformtest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

Q_DECLARE_METATYPE(X11DesktopBackground::Tool)

namespace {
// Where each output lies, as the session sets them up.
QRect outputArea(const QString &output)
{
    return output == u"DUMMY0" ? QRect(0, 0, 640, 720) : QRect(640, 0, 640, 720);
}

QString otherOutput(const QString &output)
{
    return output == u"DUMMY0" ? QStringLiteral("DUMMY1") : QStringLiteral("DUMMY0");
}

// A 320x180 picture, its left half `left` and its right half `right`. Scaled to cover a 640x720
// monitor, the monitor's left half shows `left` and its right half `right`: a copy that spills
// over from the neighbouring monitor shows as the wrong colour at one edge.
QString writeHalves(const QString &folder, const QString &name, const QColor &left,
                    const QColor &right)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(left);
    QPainter(&image).fillRect(160, 0, 160, 180, right);
    const QString path = QDir(folder).absoluteFilePath(name);
    if (!image.save(path, "PNG"))
        qFatal("could not write a test picture");
    return path;
}

// Whether the monitor shows that picture: `left` near its left edge, `right` near its right.
bool showsHalves(const QRect &area, const QColor &left, const QColor &right)
{
    return near(rootPixel(area.x() + 100, 360), left) &&
           near(rootPixel(area.x() + area.width() - 100, 360), right);
}

QString describe(const QRect &area)
{
    return QStringLiteral("%1 / %2 / %3")
        .arg(rootPixel(area.x() + 100, 360).name(), rootPixel(area.center().x(), 360).name(),
             rootPixel(area.x() + area.width() - 100, 360).name());
}

// The root picture that setters announce to compositors and terminals, or empty.
QString rootPixmapId()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-root", "_XROOTPMAP_ID"});
    xprop.waitForFinished(shownTimeoutMs);
    const QString out = QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
    return out.contains(QLatin1String("pixmap id")) ? out.section(QLatin1Char('#'), 1).trimmed()
                                                    : QString();
}

QString xfconf(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xfconf-query"), arguments);
    process.waitForFinished(shownTimeoutMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString lastImage(const QString &output)
{
    return xfconf({"-c", "xfce4-desktop", "-p",
                   "/backdrop/screen0/monitor" + output + "/workspace0/last-image"});
}

void primaryRows()
{
    QTest::addColumn<QString>("primary");
    QTest::newRow("primary first") << "DUMMY0";
    QTest::newRow("primary second") << "DUMMY1";
}
} // namespace

class TestTwoOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutHasTwoOutputs();
    void x11Setters_data();
    void x11Setters();
    void hsetrootOnOneMonitor();
    void xfce_data();
    void xfce();
    void xfceWithoutDesktop();
    void lxqt_data();
    void lxqt();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    Daemon m_desktop;
    std::shared_ptr<ProcessRunner> m_runner = std::make_shared<ProcessRunner>();
};

void TestTwoOutputs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(waitFor([] { return QGuiApplication::screens().size() == 2; }));
}

void TestTwoOutputs::cleanupTestCase()
{
    m_desktop.stop();
}

void TestTwoOutputs::layoutHasTwoOutputs()
{
    for (const QString &primary : {QStringLiteral("DUMMY1"), QStringLiteral("DUMMY0")}) {
        QVERIFY(makePrimary(primary));
        const RandrLayout layout = RandrLayout::current();
        QStringList names;
        for (const auto &o : layout.outputs)
            names << o.name + QString::number(o.geometry.x());
        QVERIFY2(layout.outputs.size() == 2, qPrintable(names.join(",")));
        QCOMPARE(layout.monitors.size(), 2);
        for (const auto &monitor : layout.monitors) {
            QCOMPARE(monitor.outputs, QStringList{monitor.name});
            QCOMPARE(monitor.geometry, outputArea(monitor.name));
            QCOMPARE(monitor.primary, monitor.name == primary);
        }
        QCOMPARE(layout.outputsShowing(primary), QStringList{primary});
        QCOMPARE(layout.geometryOf(primary), outputArea(primary));
    }
}

void TestTwoOutputs::x11Setters_data()
{
    QTest::addColumn<X11DesktopBackground::Tool>("tool");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<bool>("primaryOnly");
    const struct
    {
        const char *name;
        X11DesktopBackground::Tool tool;
        bool primaryOnly;
    } tools[] = {
        {"xwallpaper", X11DesktopBackground::Tool::Xwallpaper, true},
        {"nitrogen", X11DesktopBackground::Tool::Nitrogen, true},
        {"hsetroot", X11DesktopBackground::Tool::Hsetroot, true},
        // feh blanks the heads it is not asked to paint, so it paints them all.
        {"feh", X11DesktopBackground::Tool::Feh, false},
    };
    for (const auto &t : tools) {
        QTest::addRow("%s, primary first", t.name) << t.tool << "DUMMY0" << t.primaryOnly;
        QTest::addRow("%s, primary second", t.name) << t.tool << "DUMMY1" << t.primaryOnly;
    }
}

void TestTwoOutputs::x11Setters()
{
    QFETCH(X11DesktopBackground::Tool, tool);
    QFETCH(QString, primary);
    QFETCH(bool, primaryOnly);
    const QString program = m_runner->findProgram(X11DesktopBackground::toolNames().at(int(tool)));
    QVERIFY2(!program.isEmpty(), "setter not installed");
    QVERIFY(makePrimary(primary));
    QVERIFY(runTool(QStringLiteral("hsetroot"), {"-solid", "#0000ff"}));
    const QRect area = outputArea(primary), other = outputArea(otherOutput(primary));
    QVERIFY(showsHalves(other, Qt::blue, Qt::blue));

    const QString path = writeHalves(m_dir.path(),
                                     QStringLiteral("it's %1 %2.png")
                                         .arg(QTest::currentDataTag())
                                         .replace(QLatin1Char(','), u'_'),
                                     QColor(200, 0, 0), QColor(0, 200, 0));
    X11DesktopBackground backend(m_runner, tool, program);
    const DesktopOutcome outcome = await(backend.setPicture(path, primary));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    // The root picture is announced (xwallpaper and nitrogen paint into the one that was).
    QVERIFY(!rootPixmapId().isEmpty());
    QVERIFY2(waitFor([&] { return showsHalves(area, QColor(200, 0, 0), QColor(0, 200, 0)); }),
             qPrintable(describe(area)));
    if (primaryOnly)
        QVERIFY2(showsHalves(other, Qt::blue, Qt::blue), qPrintable(describe(other)));
    else
        QVERIFY2(showsHalves(other, QColor(200, 0, 0), QColor(0, 200, 0)),
                 qPrintable(describe(other)));
}

void TestTwoOutputs::hsetrootOnOneMonitor()
{
    // The monitor that is not primary keeps what another setter painted there, and a second
    // picture on the primary replaces the first.
    QVERIFY(makePrimary(QStringLiteral("DUMMY1")));
    const QString xwallpaper = m_runner->findProgram(QStringLiteral("xwallpaper"));
    const QString left =
        writeHalves(m_dir.path(), QStringLiteral("left.png"), Qt::yellow, Qt::magenta);
    QVERIFY(runTool(xwallpaper, {"--output", "DUMMY0", "--zoom", left}));
    QVERIFY(waitFor([] { return showsHalves(outputArea("DUMMY0"), Qt::yellow, Qt::magenta); }));

    X11DesktopBackground hsetroot(m_runner, X11DesktopBackground::Tool::Hsetroot,
                                  m_runner->findProgram(QStringLiteral("hsetroot")));
    for (int i = 0; i < 2; ++i) {
        const QString path = writeHalves(m_dir.path(), QStringLiteral("-cover %1.png").arg(i),
                                         caseColor(i), caseColor(i + 1));
        const DesktopOutcome outcome = await(hsetroot.setPicture(path, QStringLiteral("DUMMY1")));
        QVERIFY2(outcome.ok, qPrintable(outcome.description));
        QVERIFY2(waitFor([&] {
                     return showsHalves(outputArea("DUMMY1"), caseColor(i), caseColor(i + 1));
                 }),
                 qPrintable(describe(outputArea("DUMMY1"))));
        QVERIFY2(showsHalves(outputArea("DUMMY0"), Qt::yellow, Qt::magenta),
                 qPrintable(describe(outputArea("DUMMY0"))));
    }
    // The screen it was handed is gone once shown.
    QCOMPARE(QDir::temp().entryList({QStringLiteral("velmorra-root-*")}), QStringList());

    // A monitor the server does not know: one picture across the whole screen, and it says so.
    const QString path =
        writeHalves(m_dir.path(), QStringLiteral("unknown.png"), Qt::cyan, Qt::darkGreen);
    const DesktopOutcome outcome = await(hsetroot.setPicture(path, QStringLiteral("HDMI-9")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QStringLiteral("hsetroot showed one picture across every monitor: "
                                            "no monitor is named HDMI-9"));
    QVERIFY(waitFor([] {
        return near(rootPixel(100, 360), Qt::cyan) && near(rootPixel(1180, 360), Qt::darkGreen);
    }));
}

void TestTwoOutputs::xfce_data()
{
    primaryRows();
}

void TestTwoOutputs::xfce()
{
    QFETCH(QString, primary);
    QVERIFY(makePrimary(primary));
    if (m_desktop.process().program() != u"xfdesktop") {
        m_desktop.stop();
        QVERIFY(m_desktop.start(QStringLiteral("xfdesktop"), {"--disable-wm-check"}));
        // Up once it has written the properties of both monitors.
        QVERIFY(m_desktop.waitUntil(
            [] { return !lastImage("DUMMY0").isEmpty() && !lastImage("DUMMY1").isEmpty(); }));
    }
    const QString other = otherOutput(primary);
    const QString before = lastImage(other);
    const QString path =
        writeHalves(m_dir.path(), "xfce " + primary + ".png", QColor(200, 0, 0), QColor(0, 200, 0));
    XfceDesktopBackground xfce(m_runner, m_runner->findProgram(QStringLiteral("xfconf-query")));
    const DesktopOutcome outcome = await(xfce.setPicture(path, primary));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    QCOMPARE(lastImage(primary), path);
    QCOMPARE(lastImage(other), before);
    QVERIFY2(waitFor([&] {
                 return showsHalves(outputArea(primary), QColor(200, 0, 0), QColor(0, 200, 0));
             }),
             qPrintable(describe(outputArea(primary))));
    const QColor otherPixel = rootPixel(outputArea(other).center().x(), 360);
    QVERIFY2(!near(otherPixel, QColor(200, 0, 0)) && !near(otherPixel, QColor(0, 200, 0)),
             qPrintable(describe(outputArea(other))));
}

void TestTwoOutputs::xfceWithoutDesktop()
{
    // The setting is kept, but nothing shows it until xfdesktop runs: the outcome says so.
    m_desktop.stop();
    QVERIFY(waitFor([] { return ProcessTable::find(QStringLiteral("xfdesktop")).isEmpty(); }));
    const QString path =
        writeHalves(m_dir.path(), QStringLiteral("stored.png"), Qt::gray, Qt::gray);
    XfceDesktopBackground xfce(m_runner, m_runner->findProgram(QStringLiteral("xfconf-query")));
    const DesktopOutcome outcome = await(xfce.setPicture(path, QStringLiteral("DUMMY0")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QStringLiteral("stored in the XFCE settings: it shows once the XFCE "
                                            "desktop (xfdesktop) runs"));
    QCOMPARE(lastImage(QStringLiteral("DUMMY0")), path);
}

void TestTwoOutputs::lxqt_data()
{
    primaryRows();
}

void TestTwoOutputs::lxqt()
{
    QFETCH(QString, primary);
    QVERIFY(makePrimary(primary));
    if (m_desktop.process().program() != u"pcmanfm-qt") {
        m_desktop.stop();
        QVERIFY(m_desktop.start(QStringLiteral("pcmanfm-qt"), {"--desktop"}));
        QVERIFY(m_desktop.waitUntil([&] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                       QStringLiteral("org.pcmanfm.PCManFM")) &&
                   showsWindow(m_desktop.process().processId());
        }));
    }
    const QString path = writePicture(m_dir.path(), "lxqt " + primary + ".png",
                                      primary == u"DUMMY0" ? Qt::red : Qt::green);
    LxqtDesktopBackground lxqt(m_runner, m_runner->findProgram(QStringLiteral("pcmanfm-qt")));
    const DesktopOutcome outcome = await(lxqt.setPicture(path, primary));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    // pcmanfm-qt cannot be told a monitor: one picture spans both, and the outcome says so.
    QCOMPARE(outcome.detail, QStringLiteral("LXQt shows one picture across all monitors"));
    const QSettings settings(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/pcmanfm-qt/default/settings.conf"),
        QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("Desktop/Wallpaper")).toString(), path);
    const QColor color = primary == u"DUMMY0" ? Qt::red : Qt::green;
    QVERIFY2(waitFor([&] {
                 return near(rootPixel(outputArea(primary).center().x(), 360), color) &&
                        near(rootPixel(outputArea(otherOutput(primary)).center().x(), 360), color);
             }),
             qPrintable(describe(outputArea(primary)) + " | " +
                        describe(outputArea(otherOutput(primary)))));
}

QTEST_MAIN(TestTwoOutputs)
#include "tst_twooutputs.moc"
