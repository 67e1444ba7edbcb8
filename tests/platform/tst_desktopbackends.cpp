// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Backends whose desktops cannot run here (Hyprland, swww) and the parts of every backend that
// need no desktop: detection, quoting, scripts, argument lists, the runner's time limit.
#include "platform/desktopbackgroundfactory.h"
#include "platform/gnomedesktopbackground.h"
#include "platform/gsettingswriter.h"
#include "platform/hyprlanddesktopbackground.h"
#include "platform/lxdedesktopbackground.h"
#include "platform/picturelink.h"
#include "platform/plasmadesktopbackground.h"
#include "platform/randrlayout.h"
#include "platform/swaydesktopbackground.h"
#include "platform/wlrootsdesktopbackground.h"
#include "platform/x11desktopbackground.h"
#include "platform/xfcedesktopbackground.h"
#include "platformtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace PlatformTest;

class TestDesktopBackends : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void detection_data();
    void detection();
    void unavailableTexts_data();
    void unavailableTexts();

    void gvariantText_data();
    void gvariantText();

    void plasmaScriptCarriesAnyPath_data();
    void plasmaScriptCarriesAnyPath();

    void xfceProperties_data();
    void xfceProperties();

    void lxdeKeyFile_data();
    void lxdeKeyFile();
    void lxdePrimaryDesktop_data();
    void lxdePrimaryDesktop();

    void randrOutputs_data();
    void randrOutputs();
    void randrGtkOrder();

    void refusesUnreadablePicture_data();
    void refusesUnreadablePicture();

    void hyprlandCalls();
    void hyprlandOlderHyprpaper();
    void hyprlandFailures_data();
    void hyprlandFailures();

    void swwwCalls();
    void wlrootsFailures();
    void swaybgTakesOverCommandLines_data();
    void swaybgTakesOverCommandLines();

    void pictureLinkFolder_data();
    void pictureLinkFolder();
    void swayCallsUsePlainLink();
    void swayRefusal();

    void x11Arguments_data();
    void x11Arguments();
    void xwallpaperOutputs_data();
    void xwallpaperOutputs();
    void hsetrootWithoutScreen_data();
    void hsetrootWithoutScreen();

    void runnerReportsHowToolsEnded();
    void runnerKillsHangingTool();
    void hangingToolBecomesDescription_data();
    void hangingToolBecomesDescription();

private:
    QTemporaryDir m_dir;
    QString m_picture;
};

void TestDesktopBackends::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_picture = writePicture(m_dir.path(), QStringLiteral("it's, a picture.png"), Qt::red);
}

namespace {
// "NAME=value" entries as an environment.
QProcessEnvironment environmentFrom(const QStringList &entries)
{
    QProcessEnvironment env;
    for (const QString &entry : entries)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    return env;
}
} // namespace

void TestDesktopBackends::detection_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<bool>("sessionBus");
    QTest::addColumn<QString>("expected"); // backend name, or the start of the description

    const QStringList all{"gsettings",  "xfconf-query", "pcmanfm-qt", "pcmanfm",
                          "swaymsg",    "hyprctl",      "swaybg",     "swww",
                          "xwallpaper", "feh",          "nitrogen",   "hsetroot"};
    const QStringList x11{"DISPLAY=:0"};
    QTest::newRow("GNOME") << QStringList{"XDG_CURRENT_DESKTOP=GNOME"} << all << true << "GNOME";
    QTest::newRow("Ubuntu's GNOME")
        << QStringList{"XDG_CURRENT_DESKTOP=ubuntu:GNOME"} << all << true << "GNOME";
    QTest::newRow("Unity") << QStringList{"XDG_CURRENT_DESKTOP=Unity"} << all << true << "GNOME";
    QTest::newRow("Budgie") << QStringList{"XDG_CURRENT_DESKTOP=Budgie:GNOME"} << all << true
                            << "GNOME";
    QTest::newRow("Pantheon") << QStringList{"XDG_CURRENT_DESKTOP=Pantheon"} << all << true
                              << "GNOME";
    QTest::newRow("Cinnamon") << QStringList{"XDG_CURRENT_DESKTOP=X-Cinnamon"} << all << true
                              << "Cinnamon";
    QTest::newRow("MATE") << QStringList{"XDG_CURRENT_DESKTOP=MATE"} << all << true << "MATE";
    QTest::newRow("XFCE") << QStringList{"XDG_CURRENT_DESKTOP=XFCE", "DISPLAY=:0"} << all << true
                          << "XFCE";
    QTest::newRow("Plasma") << QStringList{"XDG_CURRENT_DESKTOP=KDE"} << all << true
                            << "KDE Plasma";
    QTest::newRow("LXQt") << QStringList{"XDG_CURRENT_DESKTOP=LXQt"} << all << true << "LXQt";
    QTest::newRow("LXDE") << QStringList{"XDG_CURRENT_DESKTOP=LXDE"} << all << true << "LXDE";
    QTest::newRow("COSMIC, no tool needed")
        << QStringList{"XDG_CURRENT_DESKTOP=COSMIC", "WAYLAND_DISPLAY=w"} << QStringList{} << true
        << "COSMIC";
    QTest::newRow("sway by name") << QStringList{"XDG_CURRENT_DESKTOP=sway"} << all << true
                                  << "sway";
    QTest::newRow("sway by socket")
        << QStringList{"SWAYSOCK=/run/sway.sock", "WAYLAND_DISPLAY=w"} << all << true << "sway";
    QTest::newRow("Hyprland by socket")
        << QStringList{"HYPRLAND_INSTANCE_SIGNATURE=abc", "WAYLAND_DISPLAY=w"} << all << true
        << "Hyprland";
    QTest::newRow("other wlroots") << QStringList{"XDG_CURRENT_DESKTOP=river", "WAYLAND_DISPLAY=w"}
                                   << all << true << "wlroots";
    QTest::newRow("wlroots with swww only")
        << QStringList{"WAYLAND_DISPLAY=w"} << QStringList{"swww"} << true << "wlroots";
    QTest::newRow("X11, xwallpaper first") << x11 << all << true << "X11 (xwallpaper)";
    QTest::newRow("X11, feh") << x11 << QStringList{"feh", "hsetroot"} << true << "X11 (feh)";
    QTest::newRow("X11, nitrogen")
        << x11 << QStringList{"nitrogen", "hsetroot"} << true << "X11 (nitrogen)";
    QTest::newRow("X11, hsetroot") << x11 << QStringList{"hsetroot"} << true << "X11 (hsetroot)";

    // A desktop whose tool is missing gives way to the next thing the session offers.
    QTest::newRow("XFCE without xfconf-query falls back to X11")
        << QStringList{"XDG_CURRENT_DESKTOP=XFCE", "DISPLAY=:0"} << QStringList{"feh"} << true
        << "X11 (feh)";
    QTest::newRow("Plasma without a session bus")
        << QStringList{"XDG_CURRENT_DESKTOP=KDE"} << all << false
        << "no way to set the desktop picture was found; looked for a session bus (KDE Plasma)";
    QTest::newRow("Wayland never uses X11 setters")
        << QStringList{"WAYLAND_DISPLAY=w", "DISPLAY=:0"} << QStringList{"feh"} << true
        << "no way to set the desktop picture was found; looked for swaybg or swww (Wayland)";
    QTest::newRow("unusual X11 window manager")
        << QStringList{"XDG_CURRENT_DESKTOP=Openbox", "DISPLAY=:0"} << QStringList{} << true
        << "no way to set the desktop picture was found; looked for xwallpaper, feh, nitrogen or "
           "hsetroot (X11)";
    QTest::newRow("GNOME without gsettings, nothing else")
        << QStringList{"XDG_CURRENT_DESKTOP=GNOME"} << QStringList{} << true
        << "no way to set the desktop picture was found; looked for gsettings (GNOME)";
    QTest::newRow("no session at all")
        << QStringList{} << all << true << "no desktop session was found";
}

void TestDesktopBackends::detection()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, tools);
    QFETCH(bool, sessionBus);
    QFETCH(QString, expected);

    const QProcessEnvironment env = environmentFrom(environment);
    auto runner = std::make_shared<FakeRunner>();
    for (const QString &tool : tools)
        runner->tools.insert(tool, QStringLiteral("/usr/bin/") + tool);

    auto backend = createDesktopBackground(env, runner, sessionBus);
    QVERIFY(backend);
    if (backend->name() != QLatin1String("none")) {
        QCOMPARE(backend->name(), expected);
        return;
    }
    const DesktopOutcome outcome = await(backend->setPicture(m_picture, QStringLiteral("R")));
    QVERIFY(!outcome.ok);
    QVERIFY2(outcome.description.startsWith(expected), qPrintable(outcome.description));
    QVERIFY(runner->calls.isEmpty());
}

void TestDesktopBackends::unavailableTexts_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("detail");
    QTest::newRow("nothing set")
        << QStringList{}
        << "no desktop session was found (XDG_CURRENT_DESKTOP, WAYLAND_DISPLAY and DISPLAY are "
           "unset)"
        << "";
    // Not "are unset": the desktop was named, only no display was there.
    QTest::newRow("unknown desktop, no display")
        << QStringList{"XDG_CURRENT_DESKTOP=Foo"}
        << "no desktop session was found: Foo is not a desktop known here, and there is no display"
        << "XDG_CURRENT_DESKTOP is \"Foo\", which names none of GNOME, Unity, Budgie, Pantheon, "
           "Cinnamon, MATE, XFCE, KDE, LXQt, LXDE, COSMIC, sway or Hyprland; WAYLAND_DISPLAY and "
           "DISPLAY are unset, so no Wayland compositor or X11 window manager can be used either.";
    QTest::newRow("short list whole")
        << QStringList{"XDG_CURRENT_DESKTOP=GNOME"}
        << "no way to set the desktop picture was found; looked for gsettings (GNOME)"
        << "";
    // Too long for a status line: the first and a count, the whole list beneath.
    QTest::newRow("long list cut short")
        << QStringList{"XDG_CURRENT_DESKTOP=XFCE", "DISPLAY=:0"}
        << "no way to set the desktop picture was found; looked for xfconf-query (XFCE) and 1 more"
        << "Looked for xfconf-query (XFCE), xwallpaper, feh, nitrogen or hsetroot (X11).";
    QTest::newRow("three desktops named")
        << QStringList{"XDG_CURRENT_DESKTOP=XFCE:LXDE", "DISPLAY=:0"}
        << "no way to set the desktop picture was found; looked for xfconf-query (XFCE) and 2 more"
        << "Looked for xfconf-query (XFCE), pcmanfm (LXDE), xwallpaper, feh, nitrogen or "
           "hsetroot (X11).";
}

void TestDesktopBackends::unavailableTexts()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, description);
    QFETCH(QString, detail);
    const QProcessEnvironment env = environmentFrom(environment);
    auto runner = std::make_shared<FakeRunner>();
    auto backend = createDesktopBackground(env, runner, true);
    const DesktopOutcome outcome = await(backend->setPicture(m_picture, QStringLiteral("R")));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, description);
    QCOMPARE(outcome.detail, detail);
    QVERIFY(outcome.description.size() <= 100);
}

void TestDesktopBackends::gvariantText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("printed"); // as gsettings may print it; null: our own quoting
    for (const auto &[tag, name] : awkwardNames())
        QTest::newRow(tag) << QStringLiteral("/home/u/Pictures/Velmorra/") + name << QString();
    QTest::newRow("backslashes and tabs") << QStringLiteral("a\\b\tc\rd\x01") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("unicode escapes")
        << QStringLiteral("\u00e9\U0001F600") << "'\\u00e9\\U0001f600'";
    // Null value: the text must not read as a string at all.
    QTest::newRow("\\u cut short by the quote") << QString() << "'a\\u00e'";
    QTest::newRow("\\U cut short by the quote") << QString() << "'\\U0001F60'";
    QTest::newRow("\\u with 0x") << QString() << "'\\u0x41'";
    QTest::newRow("\\u with a sign") << QString() << "'\\u+041'";
    QTest::newRow("\\U beyond unicode") << QString() << "'\\U00110000'";
}

void TestDesktopBackends::gvariantText()
{
    QFETCH(QString, value);
    QFETCH(QString, printed);
    QString back;
    if (printed.isNull()) {
        const QString text = GSettingsWriter::quoted(value);
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(GSettingsWriter::unquote(text, &back));
        QCOMPARE(back, value);
    } else if (value.isNull()) {
        QVERIFY(!GSettingsWriter::unquote(printed, &back));
    } else {
        QVERIFY(GSettingsWriter::unquote(printed, &back));
        QCOMPARE(back, value);
    }
    // gsettings prints strings holding a single quote in double quotes.
    QVERIFY(GSettingsWriter::unquote(QStringLiteral("\"it's\""), &back));
    QCOMPARE(back, QStringLiteral("it's"));
    QVERIFY(!GSettingsWriter::unquote(QStringLiteral("@as []"), &back));
}

void TestDesktopBackends::plasmaScriptCarriesAnyPath_data()
{
    QTest::addColumn<QString>("url");
    for (const auto &[tag, name] : awkwardNames())
        QTest::newRow(tag) << QStringLiteral("file:///home/u/") + name;
    QTest::newRow("script break-out") << QStringLiteral("file:///x\"); destroyAll(); (\"");
    QTest::newRow("line separator") << QStringLiteral("file:///a\u2028b</script>");
}

void TestDesktopBackends::plasmaScriptCarriesAnyPath()
{
    QFETCH(QString, url);
    // Plasma's script API in miniature: two screens, the primary one is screen 0, and a desktop
    // of another activity, on no screen. Plasma 6 runs its scripts in Qt 6's QJSEngine, the
    // engine used here; Plasma 5 in Qt 5's. Plasma 5.27 and 6 have reloadConfig, older
    // versions did not.
    for (const bool hasReload : {true, false}) {
        QJSEngine engine;
        engine.globalObject().setProperty(QStringLiteral("hasReload"), hasReload);
        engine.evaluate(QStringLiteral(
            "var printed = [];\n"
            "function print(x) { printed.push(String(x)); }\n"
            "function makeDesktop(screen) {\n"
            "  var d = { screen: screen, wallpaperPlugin: 'org.kde.color', config: {},\n"
            "            currentConfigGroup: [], reloaded: 0 };\n"
            "  d.writeConfig = function (k, v) { d.config[d.currentConfigGroup.join('/') + '/' + "
            "k] = v; };\n"
            "  d.readConfig = function (k) { return d.config[d.currentConfigGroup.join('/') + '/' "
            "+ k]; };\n"
            "  if (hasReload) d.reloadConfig = function () { d.reloaded++; };\n"
            "  return d;\n"
            "}\n"
            "var all = [makeDesktop(1), makeDesktop(0), makeDesktop(-1)];\n"
            "function desktops() { return all; }\n"));
        const QJSValue set = engine.evaluate(PlasmaDesktopBackground::setScript(url));
        QVERIFY2(!set.isError(), qPrintable(set.toString()));
        QCOMPARE(engine.evaluate(QStringLiteral("printed.join()")).toString(), QStringLiteral("1"));
        QCOMPARE(engine
                     .evaluate(QStringLiteral("all[1].config['Wallpaper/org.kde.image/General/"
                                              "Image']"))
                     .toString(),
                 url);
        QCOMPARE(engine.evaluate(QStringLiteral("all[1].wallpaperPlugin")).toString(),
                 QStringLiteral("org.kde.image"));
        QCOMPARE(engine.evaluate(QStringLiteral("all[1].reloaded")).toInt(), hasReload ? 1 : 0);
        QVERIFY(engine
                    .evaluate(QStringLiteral(
                        "[all[0], all[2]].every(function (d) { return d.wallpaperPlugin === "
                        "'org.kde.color' && Object.keys(d.config).length === 0 && "
                        "d.reloaded === 0; })"))
                    .toBool());

        engine.evaluate(QStringLiteral("printed = []"));
        const QJSValue read = engine.evaluate(PlasmaDesktopBackground::readScript());
        QVERIFY2(!read.isError(), qPrintable(read.toString()));
        const QJsonArray shown =
            QJsonDocument::fromJson(
                engine.evaluate(QStringLiteral("printed[0]")).toString().toUtf8())
                .array();
        QCOMPARE(shown, (QJsonArray{QJsonArray{QStringLiteral("org.kde.image"), url}}));
    }
}

void TestDesktopBackends::xfceProperties_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("outputs"); // RandR outputs that show the screen
    QTest::addColumn<int>("workspaces");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("fallback");

    const QString p = QStringLiteral("/backdrop/screen0/");
    QTest::newRow("fresh install") << QStringList{} << "HDMI-1" << QStringList{"HDMI-1"} << 2
                                   << QStringList{p + "monitorHDMI-1/workspace0/last-image",
                                                  p + "monitorHDMI-1/workspace1/last-image"}
                                   << "";
    QTest::newRow("fresh install, monitor not named after its output")
        << QStringList{} << "Main" << QStringList{"DP-2"} << 1
        << QStringList{p + "monitorDP-2/workspace0/last-image"} << "";
    QTest::newRow("primary only, the other monitor untouched")
        << QStringList{p + "monitorDP-1/workspace0/last-image",
                       p + "monitorHDMI-1/workspace0/last-image",
                       p + "monitorHDMI-1/workspace0/image-style"}
        << "HDMI-1" << QStringList{"HDMI-1"} << 1
        << QStringList{p + "monitorHDMI-1/workspace0/last-image"} << "";
    // Qt names the RandR monitor, xfdesktop the connector under it.
    QTest::newRow("matched by connector")
        << QStringList{p + "monitorDP-1/workspace0/last-image",
                       p + "monitorHDMI-1/workspace0/last-image"}
        << "Left" << QStringList{"DP-1"} << 1
        << QStringList{p + "monitorDP-1/workspace0/last-image"} << "";
    QTest::newRow("more workspaces known than the window manager says")
        << QStringList{p + "monitorR/workspace3/last-image"} << "R" << QStringList{} << 1
        << QStringList{p + "monitorR/workspace0/last-image", p + "monitorR/workspace1/last-image",
                       p + "monitorR/workspace2/last-image", p + "monitorR/workspace3/last-image"}
        << "";
    QTest::newRow("nothing matches: every monitor it knows, and says so")
        << QStringList{p + "monitorscreen/workspace0/last-image",
                       p + "monitorVGA-1/workspace0/last-image"}
        << "R" << QStringList{} << 1
        << QStringList{p + "monitorscreen/workspace0/last-image",
                       p + "monitorVGA-1/workspace0/last-image"}
        << "fell back to every monitor: xfdesktop has no monitor matching R (it has screen, VGA-1)";
    QTest::newRow("no screen name")
        << QStringList{p + "monitor0/workspace0/last-image", p + "monitor1/workspace0/last-image"}
        << "" << QStringList{} << 1
        << QStringList{p + "monitor0/workspace0/last-image", p + "monitor1/workspace0/last-image"}
        << "fell back to every monitor: no primary screen was named";
}

void TestDesktopBackends::xfceProperties()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, screen);
    QFETCH(QStringList, outputs);
    QFETCH(int, workspaces);
    QFETCH(QStringList, expected);
    QFETCH(QString, fallback);
    const auto targets =
        XfceDesktopBackground::targetProperties(existing, screen, outputs, workspaces);
    QCOMPARE(targets.properties, expected);
    QCOMPARE(targets.fallback, fallback);
}

void TestDesktopBackends::lxdeKeyFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray("[*]\nwallpaper_mode=crop\nwallpaper=/p/a b.png\n")
                           << "/p/a b.png";
    QTest::newRow("backslashes as written")
        << QByteArray("[*]\nwallpaper=/p/x\\y.png\n") << "/p/x\\y.png";
    QTest::newRow("UTF-8") << QByteArray("wallpaper=/p/\xc3\xa4.png") << "/p/\u00e4.png";
    QTest::newRow("none") << QByteArray("[*]\nwallpaper_mode=color\n") << "";
}

void TestDesktopBackends::lxdeKeyFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QCOMPARE(LxdeDesktopBackground::wallpaperIn(file), expected);
}

namespace {
// Two monitors side by side, the right one primary, as Xvfb gives them: one output under both,
// owned by the left monitor only.
RandrLayout twoMonitors()
{
    RandrLayout layout;
    layout.outputs = {{QStringLiteral("screen"), QRect(0, 0, 1280, 720)}};
    layout.monitors = {{QStringLiteral("R"), QRect(640, 0, 640, 720), true, {}},
                       {QStringLiteral("L"), QRect(0, 0, 640, 720), false, {"screen"}}};
    return layout;
}
} // namespace

void TestDesktopBackends::lxdePrimaryDesktop_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("called");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("detail");
    QTest::newRow("primary is desktop 0") << "L" << true << ""
                                          << "";
    // pcmanfm would change the left monitor and leave the primary as it was.
    QTest::newRow("primary is desktop 1")
        << "R" << false << "the LXDE desktop can change its first monitor only, not the primary one"
        << "pcmanfm --set-wallpaper reaches its desktop 0 alone, monitor L; the primary monitor R "
           "is its desktop 1. Its desktop preferences can set the others.";
    QTest::newRow("primary unknown")
        << "HDMI-9" << false
        << "the LXDE desktop can change its first monitor only, not the primary one"
        << "pcmanfm --set-wallpaper reaches its desktop 0 alone, monitor L; none of them is known "
           "as HDMI-9. Its desktop preferences can set the others.";
}

void TestDesktopBackends::lxdePrimaryDesktop()
{
    QFETCH(QString, screen);
    QFETCH(bool, called);
    QFETCH(QString, description);
    QFETCH(QString, detail);
    auto runner = std::make_shared<FakeRunner>();
    // Our own process stands in for a desktop of this session.
    runner->processes = {{QCoreApplication::applicationPid(), {"pcmanfm", "--desktop"}}};
    // What the desktop would have written once it showed the picture.
    const QString profile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/pcmanfm/default");
    QVERIFY(QDir().mkpath(profile));
    QFile items(profile + QStringLiteral("/desktop-items-0.conf"));
    QVERIFY(items.open(QIODevice::WriteOnly));
    items.write("[*]\nwallpaper=" + m_picture.toUtf8() + "\n");
    items.close();

    LxdeDesktopBackground lxde(runner, QStringLiteral("/usr/bin/pcmanfm"));
    lxde.setLayoutSource(&twoMonitors);
    const DesktopOutcome outcome = await(lxde.setPicture(m_picture, screen));
    QCOMPARE(runner->calls.size(), called ? 1 : 0);
    if (called) {
        QVERIFY2(outcome.ok, qPrintable(outcome.description));
        QCOMPARE(runner->calls.first().arguments,
                 (QStringList{"--set-wallpaper=" + m_picture, "--wallpaper-mode=crop"}));
        return;
    }
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, description);
    QCOMPARE(outcome.detail, detail);
}

void TestDesktopBackends::randrOutputs_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("an output's own name") << "screen" << QStringList{"screen"};
    QTest::newRow("monitor with an output") << "L" << QStringList{"screen"};
    QTest::newRow("monitor of no output, no output of its area") << "R" << QStringList{};
    QTest::newRow("monitor of no output, one output of its area") << "Right" << QStringList{"DP-2"};
    QTest::newRow("tiled monitor of two outputs") << "Tiled" << QStringList{"DP-3", "DP-4"};
    QTest::newRow("unknown") << "VGA-7" << QStringList{};
    QTest::newRow("none") << "" << QStringList{};
}

void TestDesktopBackends::randrOutputs()
{
    QFETCH(QString, screen);
    QFETCH(QStringList, expected);
    RandrLayout layout = twoMonitors();
    layout.outputs.append({{"DP-2", QRect(1280, 0, 800, 600)},
                           {"DP-3", QRect(2080, 0, 960, 1080)},
                           {"DP-4", QRect(3040, 0, 960, 1080)}});
    layout.monitors.append(
        {{"Right", QRect(1280, 0, 800, 600), false, {}},
         {"Tiled", QRect(2080, 0, 1920, 1080), false, {"DP-3", "DP-4", "gone"}}});
    QCOMPARE(layout.outputsShowing(screen), expected);
}

void TestDesktopBackends::randrGtkOrder()
{
    RandrLayout layout;
    layout.monitors = {{"below", QRect(0, 720, 640, 720), false, {}},
                       {"right", QRect(640, 0, 640, 720), true, {}},
                       {"small clone", QRect(0, 0, 320, 200), false, {}},
                       {"left", QRect(0, 0, 640, 720), false, {}}};
    QStringList order;
    for (const auto &monitor : layout.monitorsInGtkOrder())
        order.append(monitor.name);
    QCOMPARE(order, (QStringList{"left", "small clone", "below", "right"}));
}

void TestDesktopBackends::refusesUnreadablePicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("description");
    QTest::newRow("missing") << "missing.png" << QByteArray() << "the picture file does not exist";
    QTest::newRow("not a picture")
        << "text.png" << QByteArray("hello, not a PNG") << "the file is not a readable picture";
    QTest::newRow("truncated header")
        << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << "the file is not a readable picture";
    QTest::newRow("a folder") << "folder.png" << QByteArray("dir")
                              << "the picture file is not a regular file";
}

void TestDesktopBackends::refusesUnreadablePicture()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, description);
    const QString path = m_dir.filePath(fileName);
    if (content == "dir") {
        QVERIFY(QDir().mkpath(path));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    auto runner = std::make_shared<FakeRunner>();
    GnomeDesktopBackground gnome(runner, QStringLiteral("/usr/bin/gsettings"));
    SwayDesktopBackground sway(runner, QStringLiteral("/usr/bin/swaymsg"), m_dir.path());
    X11DesktopBackground x11(runner, X11DesktopBackground::Tool::Feh, QStringLiteral("feh"));
    for (DesktopBackground *backend :
         std::initializer_list<DesktopBackground *>{&gnome, &sway, &x11}) {
        const DesktopOutcome outcome = await(backend->setPicture(path, QStringLiteral("R")));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.description, description);
    }
    QVERIFY(runner->calls.isEmpty());
}

namespace {
const QByteArray hyprMonitors = R"([{"id":0,"name":"DP-1","focused":false},
                                    {"id":1,"name":"HDMI-A-1","focused":true}])";
}

void TestDesktopBackends::hyprlandCalls()
{
    auto runner = std::make_shared<FakeRunner>();
    QString monitor, link;
    runner->answer = [&](const FakeRunner::Call &call) {
        if (call.arguments == QStringList{"monitors", "-j"})
            return FakeRunner::ok(hyprMonitors);
        if (call.arguments.value(1) == QLatin1String("wallpaper")) {
            monitor = call.arguments.value(2).section(QLatin1Char(','), 0, 0);
            link = call.arguments.value(2).section(QLatin1Char(','), 1, 1);
            return FakeRunner::ok("ok\n");
        }
        if (call.arguments.value(1) == QLatin1String("listactive"))
            return FakeRunner::ok(("other = /old.png\n" + monitor + " = " + link + "\n").toUtf8());
        return FakeRunner::ok("ok\n");
    };
    HyprlandDesktopBackground hyprland(runner, QStringLiteral("/usr/bin/hyprctl"),
                                       m_dir.filePath(QStringLiteral("links")));

    // The primary screen is DP-1 though HDMI-A-1 has the focus.
    const DesktopOutcome outcome = await(hyprland.setPicture(m_picture, QStringLiteral("DP-1")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QVERIFY(PictureLink::isPlain(link));
    QCOMPARE(QFileInfo(link).symLinkTarget(), m_picture);
    const QList<QStringList> expected{
        {"monitors", "-j"},
        {"hyprpaper", "wallpaper", "DP-1," + link + ",cover"},
        {"hyprpaper", "listactive"},
        {"hyprpaper", "unload", "unused"},
    };
    QCOMPARE(runner->calls.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(runner->calls.at(i).program, QStringLiteral("/usr/bin/hyprctl"));
        QCOMPARE(runner->calls.at(i).arguments, expected.at(i));
    }

    // An unknown screen name: the focused monitor.
    runner->calls.clear();
    const QString firstLink = link;
    QVERIFY(await(hyprland.setPicture(m_picture, QStringLiteral("eDP-9"))).ok);
    QVERIFY(runner->calls.at(1).arguments.at(2).startsWith(QLatin1String("HDMI-A-1,")));
    QVERIFY2(!QFileInfo::exists(firstLink), "the older link is removed once a newer one shows");
    QVERIFY(QFileInfo::exists(link));
}

void TestDesktopBackends::hyprlandOlderHyprpaper()
{
    auto runner = std::make_shared<FakeRunner>();
    runner->answer = [&](const FakeRunner::Call &call) {
        const QStringList &a = call.arguments;
        if (a == QStringList{"monitors", "-j"})
            return FakeRunner::ok(hyprMonitors);
        if (a.value(1) == QLatin1String("wallpaper") &&
            a.value(2).endsWith(QLatin1String(",cover")))
            return FakeRunner::ok("wallpaper failed (not preloaded)\n");
        if (a.value(1) == QLatin1String("listactive"))
            return FakeRunner::ok(
                ("HDMI-A-1 = " + runner->calls.at(2).arguments.at(2) + "\n").toUtf8());
        return FakeRunner::ok("ok\n");
    };
    HyprlandDesktopBackground hyprland(runner, QStringLiteral("hyprctl"),
                                       m_dir.filePath(QStringLiteral("links-old")));
    const DesktopOutcome outcome =
        await(hyprland.setPicture(m_picture, QStringLiteral("HDMI-A-1")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    const QString link = runner->calls.at(2).arguments.at(2);
    QCOMPARE(runner->calls.at(2).arguments, (QStringList{"hyprpaper", "preload", link}));
    QCOMPARE(runner->calls.at(3).arguments,
             (QStringList{"hyprpaper", "wallpaper", "HDMI-A-1," + link}));
}

void TestDesktopBackends::hyprlandFailures_data()
{
    QTest::addColumn<ProcessResult>("monitors");
    QTest::addColumn<QByteArray>("listactive");
    QTest::addColumn<QString>("description");
    ProcessResult timedOut;
    timedOut.status = ProcessResult::Status::TimedOut;
    QTest::newRow("Hyprland not running")
        << FakeRunner::failed(1, "Couldn't connect to /tmp/hypr/x/.socket.sock") << QByteArray()
        << "Hyprland is not running";
    QTest::newRow("hangs") << timedOut << QByteArray() << "Hyprland did not answer in time";
    QTest::newRow("no monitor") << FakeRunner::ok("[]") << QByteArray()
                                << "Hyprland has no monitor";
    QTest::newRow("ok but not shown")
        << FakeRunner::ok(hyprMonitors) << QByteArray("DP-1 = /elsewhere.png\n")
        << "hyprpaper did not keep the picture";
}

void TestDesktopBackends::hyprlandFailures()
{
    QFETCH(ProcessResult, monitors);
    QFETCH(QByteArray, listactive);
    QFETCH(QString, description);
    auto runner = std::make_shared<FakeRunner>();
    runner->answer = [&](const FakeRunner::Call &call) {
        if (call.arguments.value(0) == QLatin1String("monitors"))
            return monitors;
        if (call.arguments.value(1) == QLatin1String("listactive"))
            return FakeRunner::ok(listactive);
        return FakeRunner::ok("ok\n");
    };
    HyprlandDesktopBackground hyprland(runner, QStringLiteral("hyprctl"),
                                       m_dir.filePath(QStringLiteral("links-f")));
    const DesktopOutcome outcome = await(hyprland.setPicture(m_picture, QStringLiteral("DP-1")));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, description);
}

void TestDesktopBackends::swwwCalls()
{
    auto runner = std::make_shared<FakeRunner>();
    WlrootsDesktopBackground wlroots(runner, QStringLiteral("/usr/bin/swww"),
                                     QStringLiteral("/usr/bin/swaybg"));
    for (const auto &[tag, name] : awkwardNames()) {
        runner->calls.clear();
        const QString path = writePicture(m_dir.path(), name, Qt::blue);
        const DesktopOutcome outcome = await(wlroots.setPicture(path, QStringLiteral("DP-2")));
        QVERIFY2(outcome.ok, tag);
        QCOMPARE(outcome.detail, QStringLiteral("shown on DP-2, the monitor the compositor lists "
                                                "first: it does not say which monitor has the "
                                                "focus"));
        QCOMPARE(runner->calls.size(), 2);
        QCOMPARE(runner->calls.at(0).arguments, QStringList{"query"});
        QCOMPARE(runner->calls.at(1).program, QStringLiteral("/usr/bin/swww"));
        QCOMPARE(runner->calls.at(1).arguments, (QStringList{"img", path, "--outputs", "DP-2"}));
    }
}

void TestDesktopBackends::wlrootsFailures()
{
    auto runner = std::make_shared<FakeRunner>();
    runner->answer = [](const FakeRunner::Call &call) {
        if (call.arguments == QStringList{"query"})
            return FakeRunner::failed(1, "Error: Socket file not found");
        return FakeRunner::failed(1);
    };
    WlrootsDesktopBackground swwwOnly(runner, QStringLiteral("swww"), {});
    DesktopOutcome outcome = await(swwwOnly.setPicture(m_picture, QStringLiteral("DP-2")));
    QCOMPARE(outcome.description, QStringLiteral("swww-daemon is not running"));

    // No daemon, so swaybg; it could not start at all.
    runner->calls.clear();
    runner->detachedPid = 0;
    WlrootsDesktopBackground both(runner, QStringLiteral("swww"),
                                  QStringLiteral("/usr/bin/swaybg"));
    outcome = await(both.setPicture(m_picture, QStringLiteral("DP-2")));
    QCOMPARE(outcome.description, QStringLiteral("swaybg could not be started"));
    QCOMPARE(runner->calls.last().program, QStringLiteral("/usr/bin/swaybg"));
    QCOMPARE(runner->calls.last().arguments,
             (QStringList{"-o", "DP-2", "-i", m_picture, "-m", "fill"}));

    // Started, but gone before it could show anything (a pid that is no swaybg).
    runner->detachedPid = QCoreApplication::applicationPid();
    both.setSwaybgSettleTime(std::chrono::milliseconds(10));
    outcome = await(both.setPicture(m_picture, QStringLiteral("DP-2")));
    QCOMPARE(outcome.description, QStringLiteral("swaybg could not show the picture"));
}

void TestDesktopBackends::swaybgTakesOverCommandLines_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("running");  // a swaybg the user started
    QTest::addColumn<QStringList>("expected"); // "P" stands for our picture
    const QString here = QDir::currentPath();
    QTest::newRow("no -o") << "DP-2" << QStringList{"swaybg", "-i", "/u.png", "-m", "fill"}
                           << QStringList{"-i",   "/u.png", "-m", "fill", "-o",
                                          "DP-2", "-i",     "P",  "-m",   "fill"};
    QTest::newRow("long and joined forms, our output's part dropped")
        << "DP-2" << QStringList{"/usr/bin/swaybg", "--image=/u.png",
                                 "-c#102030",       "--output=DP-1",
                                 "--mode",          "fit",
                                 "-oDP-2",          "-i",
                                 "/old.png"}
        << QStringList{"-i",  "/u.png", "-c",   "#102030", "-o", "DP-1", "-m",
                       "fit", "-o",     "DP-2", "-i",      "P",  "-m",   "fill"};
    QTest::newRow("relative picture")
        << "DP-2" << QStringList{"swaybg", "-i", "u.png"}
        << QStringList{"-i", here + "/u.png", "-o", "DP-2", "-i", "P", "-m", "fill"};
    QTest::newRow("other outputs only: left alone")
        << "DP-2" << QStringList{"swaybg", "-o", "DP-1", "-i", "/u.png"}
        << QStringList{"-o", "DP-2", "-i", "P", "-m", "fill"};
    QTest::newRow("no screen: every output but those the user named")
        << "" << QStringList{"swaybg", "-c", "#000000", "-o", "DP-1", "-i", "/u.png"}
        << QStringList{"-i", "P", "-m", "fill", "-o", "DP-1", "-i", "/u.png"};
}

void TestDesktopBackends::swaybgTakesOverCommandLines()
{
    QFETCH(QString, screen);
    QFETCH(QStringList, running);
    QFETCH(QStringList, expected);
    auto runner = std::make_shared<FakeRunner>();
    // Our own pid: its working folder is readable, and nothing gets to end it.
    runner->processes = {{QCoreApplication::applicationPid(), running}};
    WlrootsDesktopBackground wlroots(runner, {}, QStringLiteral("/usr/bin/swaybg"));
    const DesktopOutcome outcome = await(wlroots.setPicture(m_picture, screen));
    QCOMPARE(outcome.description, QStringLiteral("swaybg could not be started"));
    for (QString &argument : expected) {
        if (argument == QLatin1String("P"))
            argument = m_picture;
    }
    QCOMPARE(runner->calls.last().arguments, expected);
}

void TestDesktopBackends::pictureLinkFolder_data()
{
    // What is already at the folder's name in a shared temporary folder.
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("problem"); // empty: the link is made
    QTest::newRow("nothing") << ""
                             << "";
    QTest::newRow("our own, closed") << "folder 0700"
                                     << "";
    QTest::newRow("another user's") << "folder of nobody"
                                    << "belongs to another user";
    QTest::newRow("open to all") << "folder 0777"
                                 << "is open to other users";
    QTest::newRow("a link to a folder") << "link"
                                        << "is not a folder";
    QTest::newRow("a file") << "file"
                            << "is not a folder";
}

void TestDesktopBackends::pictureLinkFolder()
{
    QFETCH(QString, found);
    QFETCH(QString, problem);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmpdir = qgetenv("TMPDIR");
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        tmpdir.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpdir);
    });
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString folder = temp.filePath(QStringLiteral("velmorra-%1").arg(getuid()));
    const QByteArray name = QFile::encodeName(folder);
    if (found.startsWith(QLatin1String("folder")))
        QVERIFY(::mkdir(name.constData(), 0700) == 0);
    if (found == QLatin1String("folder 0777"))
        QVERIFY(::chmod(name.constData(), 0777) == 0);
    if (found == QLatin1String("folder of nobody")) {
        if (getuid() != 0)
            QSKIP("needs root to give a folder away");
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    }
    if (found == QLatin1String("link")) {
        QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("elsewhere")));
        QVERIFY(QFile::link(temp.filePath(QStringLiteral("elsewhere")), folder));
    }
    if (found == QLatin1String("file"))
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));

    PictureLink links;
    QString error;
    const QString link = links.create(m_picture, &error);
    if (problem.isEmpty()) {
        QVERIFY2(!link.isEmpty(), qPrintable(error));
        QCOMPARE(QFileInfo(link).path(), folder);
        QCOMPARE(QFileInfo(link).symLinkTarget(), m_picture);
        struct stat info = {};
        QVERIFY(::lstat(name.constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
    } else {
        QVERIFY(link.isEmpty());
        QVERIFY2(error.contains(folder) && error.endsWith(problem), qPrintable(error));
        if (found == QLatin1String("link"))
            QVERIFY(QDir(temp.filePath(QStringLiteral("elsewhere"))).isEmpty());
    }
}

void TestDesktopBackends::swayCallsUsePlainLink()
{
    auto runner = std::make_shared<FakeRunner>();
    runner->answer = [](const FakeRunner::Call &call) {
        if (call.arguments.contains(QLatin1String("get_outputs")))
            return FakeRunner::ok(R"([{"name":"HEADLESS-1","active":true,"focused":false},
                                      {"name":"HEADLESS-2","active":true,"focused":true},
                                      {"name":"HEADLESS-3","active":false}])");
        return FakeRunner::ok(R"([{"success":true}])");
    };
    const QString links = m_dir.filePath(QStringLiteral("sway-links"));
    SwayDesktopBackground sway(runner, QStringLiteral("/usr/bin/swaymsg"), links);
    const QString path =
        writePicture(m_dir.path(), QStringLiteral("$(touch x) it's.png"), Qt::green);
    // Qt calls the first output primary; the focused one stands for the primary in sway.
    DesktopOutcome outcome = await(sway.setPicture(path, QStringLiteral("HEADLESS-1")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    QCOMPARE(runner->calls.at(0).arguments, (QStringList{"-t", "get_outputs", "-r"}));
    const QStringList set = runner->calls.at(1).arguments;
    QCOMPARE(set.size(), 7);
    QCOMPARE(set.mid(0, 4), (QStringList{"-r", "--", "output", "HEADLESS-2"}));
    QCOMPARE(set.at(4), QStringLiteral("bg"));
    QVERIFY2(PictureLink::isPlain(set.at(5)), qPrintable(set.at(5)));
    QCOMPARE(QFileInfo(set.at(5)).symLinkTarget(), path);
    QCOMPARE(set.at(6), QStringLiteral("fill"));

    // An inactive output is never chosen: the focused one is.
    runner->calls.clear();
    QVERIFY(await(sway.setPicture(path, QStringLiteral("HEADLESS-3"))).ok);
    QCOMPARE(runner->calls.at(1).arguments.at(3), QStringLiteral("HEADLESS-2"));
}

void TestDesktopBackends::swayRefusal()
{
    auto runner = std::make_shared<FakeRunner>();
    runner->answer = [](const FakeRunner::Call &call) {
        if (call.arguments.contains(QLatin1String("get_outputs")))
            return FakeRunner::ok(R"([{"name":"HEADLESS-1","active":true}])");
        ProcessResult refused = FakeRunner::failed(2);
        refused.standardOutput = R"([{"success":false,"error":"Invalid output"}])";
        return refused;
    };
    SwayDesktopBackground sway(runner, QStringLiteral("swaymsg"),
                               m_dir.filePath(QStringLiteral("sway-refused")));
    const DesktopOutcome outcome = await(sway.setPicture(m_picture, QStringLiteral("HEADLESS-1")));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, QStringLiteral("sway refused the picture"));
    QVERIFY(QDir(m_dir.filePath(QStringLiteral("sway-refused"))).isEmpty());

    runner->answer = [](const FakeRunner::Call &) {
        return FakeRunner::failed(1, "Unable to connect to /run/user/0/sway-ipc.sock");
    };
    QCOMPARE(await(sway.setPicture(m_picture, {})).description,
             QStringLiteral("sway is not running"));
}

void TestDesktopBackends::x11Arguments_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("expected");
    const QString p = QStringLiteral("/p/-x.png");
    QTest::newRow("xwallpaper, the primary's output")
        << int(X11DesktopBackground::Tool::Xwallpaper) << QStringList{"HDMI-1"}
        << QStringList{"--output", "HDMI-1", "--zoom", p};
    QTest::newRow("xwallpaper, a monitor of two outputs")
        << int(X11DesktopBackground::Tool::Xwallpaper) << QStringList{"DP-3", "DP-4"}
        << QStringList{"--output", "DP-3", "--zoom", p, "--output", "DP-4", "--zoom", p};
    QTest::newRow("xwallpaper, every output")
        << int(X11DesktopBackground::Tool::Xwallpaper) << QStringList{} << QStringList{"--zoom", p};
    QTest::newRow("feh") << int(X11DesktopBackground::Tool::Feh) << QStringList{"HDMI-1"}
                         << QStringList{"--no-fehbg", "--bg-fill", "--", p};
    QTest::newRow("nitrogen, head 0 is the primary")
        << int(X11DesktopBackground::Tool::Nitrogen) << QStringList{"HDMI-1"}
        << QStringList{"--head=0", "--set-zoom-fill", "--save", p};
    QTest::newRow("hsetroot") << int(X11DesktopBackground::Tool::Hsetroot) << QStringList{"HDMI-1"}
                              << QStringList{"-cover", p};
}

void TestDesktopBackends::x11Arguments()
{
    QFETCH(int, tool);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, expected);
    QCOMPARE(X11DesktopBackground::arguments(X11DesktopBackground::Tool(tool),
                                             QStringLiteral("/p/-x.png"), outputs),
             expected);
}

void TestDesktopBackends::xwallpaperOutputs_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("outputGone"); // xwallpaper no longer finds it
    QTest::addColumn<QList<QStringList>>("calls");
    QTest::addColumn<QString>("detail");
    const QStringList zoom{"--zoom", "P"};
    QTest::newRow("monitor owns the output")
        << "L" << false << QList<QStringList>{{"--output", "screen", "--zoom", "P"}} << "";
    QTest::newRow("no output shows the monitor: the whole screen")
        << "R" << false << QList<QStringList>{zoom}
        << "fell back to every monitor: no RandR output shows monitor R";
    QTest::newRow("output gone since: the whole screen")
        << "L" << true << QList<QStringList>{{"--output", "screen", "--zoom", "P"}, zoom}
        << "fell back to every monitor: xwallpaper found no output named screen";
}

void TestDesktopBackends::xwallpaperOutputs()
{
    QFETCH(QString, screen);
    QFETCH(bool, outputGone);
    QFETCH(QList<QStringList>, calls);
    QFETCH(QString, detail);
    auto runner = std::make_shared<FakeRunner>();
    runner->answer = [&](const FakeRunner::Call &call) {
        if (outputGone && call.arguments.contains(QLatin1String("--output"))) {
            ProcessResult result = FakeRunner::ok();
            result.standardError = "xwallpaper: output screen was not found";
            return result;
        }
        return FakeRunner::ok();
    };
    X11DesktopBackground xwallpaper(runner, X11DesktopBackground::Tool::Xwallpaper,
                                    QStringLiteral("/usr/bin/xwallpaper"));
    xwallpaper.setLayoutSource(&twoMonitors);
    const DesktopOutcome outcome = await(xwallpaper.setPicture(m_picture, screen));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, detail);
    QCOMPARE(runner->calls.size(), calls.size());
    for (int i = 0; i < calls.size(); ++i) {
        QStringList expected = calls.at(i);
        expected.replaceInStrings(QRegularExpression(QStringLiteral("^P$")), m_picture);
        QCOMPARE(runner->calls.at(i).arguments, expected);
    }
}

void TestDesktopBackends::hsetrootWithoutScreen_data()
{
    // No X display here, so no screen can be prepared for one monitor.
    QTest::addColumn<bool>("twoMonitorsLayout");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("detail");
    QTest::newRow("one monitor: the whole screen is it")
        << false << "R" << QStringList{"-cover", "P"} << "";
    QTest::newRow("a monitor the server does not have")
        << true << "HDMI-9" << QStringList{"-root", "-cover", "P"}
        << "hsetroot showed one picture across every monitor: no monitor is named HDMI-9";
    QTest::newRow("no primary named")
        << true << "" << QStringList{"-root", "-cover", "P"}
        << "hsetroot showed one picture across every monitor: no primary monitor was named";
    QTest::newRow("the screen cannot be read")
        << true << "R" << QStringList{"-root", "-cover", "P"}
        << "hsetroot showed one picture across every monitor: the screen could not be prepared "
           "for one monitor";
}

void TestDesktopBackends::hsetrootWithoutScreen()
{
    QFETCH(bool, twoMonitorsLayout);
    QFETCH(QString, screen);
    QFETCH(QStringList, arguments);
    QFETCH(QString, detail);
    auto runner = std::make_shared<FakeRunner>();
    X11DesktopBackground hsetroot(runner, X11DesktopBackground::Tool::Hsetroot,
                                  QStringLiteral("/usr/bin/hsetroot"));
    hsetroot.setLayoutSource(twoMonitorsLayout ? &twoMonitors : [] { return RandrLayout(); });
    const DesktopOutcome outcome = await(hsetroot.setPicture(m_picture, screen));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, detail);
    QCOMPARE(runner->calls.size(), 1);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^P$")), m_picture);
    QCOMPARE(runner->calls.first().arguments, arguments);
}

void TestDesktopBackends::runnerReportsHowToolsEnded()
{
    ProcessRunner runner;
    auto finished = [](QFuture<ProcessResult> future) {
        waitFor([&] { return future.isFinished(); });
        return future.result();
    };
    ProcessResult result = finished(
        runner.run(runner.findProgram(QStringLiteral("printf")),
                   {QStringLiteral("%s|"), QStringLiteral("a b"), QStringLiteral("$(id)")}));
    QCOMPARE(result.status, ProcessResult::Status::Finished);
    QVERIFY(result.succeeded());
    QCOMPARE(result.standardOutput, QByteArray("a b|$(id)|"));

    result = finished(runner.run(runner.findProgram(QStringLiteral("false")), {}));
    QCOMPARE(result.status, ProcessResult::Status::Finished);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(!result.succeeded());

    result = finished(runner.run(QStringLiteral("/nonexistent/velmorra-tool"), {}));
    QCOMPARE(result.status, ProcessResult::Status::NotStarted);
    QVERIFY(runner.findProgram(QStringLiteral("velmorra-no-such-tool")).isEmpty());
}

void TestDesktopBackends::runnerKillsHangingTool()
{
    // A tool that ignores SIGTERM, as pcmanfm does while it waits for a desktop.
    ProcessRunner runner;
    QElapsedTimer clock;
    clock.start();
    QFuture<ProcessResult> future =
        runner.run(runner.findProgram(QStringLiteral("perl")),
                   {QStringLiteral("-e"), QStringLiteral("$SIG{TERM}='IGNORE'; sleep 60")},
                   std::chrono::milliseconds(300));
    QVERIFY(waitFor([&] { return future.isFinished(); }, 5000));
    QCOMPARE(future.result().status, ProcessResult::Status::TimedOut);
    QVERIFY(clock.elapsed() < 3000);
}

namespace {
// The real runner with a time limit short enough for a test.
class HurriedRunner final : public ProcessRunner
{
public:
    QFuture<ProcessResult> run(const QString &program, const QStringList &arguments,
                               std::chrono::milliseconds) override
    {
        return ProcessRunner::run(program, arguments, std::chrono::milliseconds(300));
    }
};
} // namespace

void TestDesktopBackends::hangingToolBecomesDescription_data()
{
    QTest::addColumn<QString>("backendName");
    QTest::addColumn<QString>("description");
    QTest::newRow("XFCE") << "XFCE"
                          << "the XFCE settings service did not answer in time";
    QTest::newRow("X11") << "X11"
                         << "hsetroot did not finish in time";
    QTest::newRow("GNOME") << "GNOME"
                           << "gsettings did not answer in time";
    QTest::newRow("sway") << "sway"
                          << "sway did not answer in time";
}

void TestDesktopBackends::hangingToolBecomesDescription()
{
    QFETCH(QString, backendName);
    QFETCH(QString, description);
    // A tool that waits for a desktop that never answers, deaf to SIGTERM.
    const QString tool = m_dir.filePath(QStringLiteral("hanging-tool"));
    QFile script(tool);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/usr/bin/perl\n$SIG{TERM} = 'IGNORE'; sleep 60;\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));

    auto runner = std::make_shared<HurriedRunner>();
    std::unique_ptr<DesktopBackground> backend;
    if (backendName == u"XFCE")
        backend = std::make_unique<XfceDesktopBackground>(runner, tool);
    else if (backendName == u"X11")
        backend = std::make_unique<X11DesktopBackground>(
            runner, X11DesktopBackground::Tool::Hsetroot, tool);
    else if (backendName == u"GNOME")
        backend = std::make_unique<GnomeDesktopBackground>(runner, tool);
    else
        backend = std::make_unique<SwayDesktopBackground>(runner, tool, m_dir.path());
    QElapsedTimer clock;
    clock.start();
    const DesktopOutcome outcome = await(backend->setPicture(m_picture, QStringLiteral("R")));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, description);
    QVERIFY(clock.elapsed() < 5000);
}

QTEST_GUILESS_MAIN(TestDesktopBackends)
#include "tst_desktopbackends.moc"
