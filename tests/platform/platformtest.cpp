// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platformtest.h"

#include "platform/plasmadesktopbackground.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace PlatformTest {

DesktopOutcome await(QFuture<DesktopOutcome> future, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!future.isFinished())
        return DesktopOutcome::failure(QStringLiteral("timed out in the test"));
    if (future.isCanceled() || future.resultCount() == 0)
        return DesktopOutcome::failure(QStringLiteral("cancelled"));
    return future.result();
}

QString writePicture(const QString &folder, const QString &fileName, const QColor &color,
                     QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = QDir(folder).absoluteFilePath(fileName);
    if (!image.save(path, "PNG"))
        qFatal("could not write a test picture");
    return path;
}

QList<std::pair<const char *, QString>> awkwardNames()
{
    return {
        {"plain", QStringLiteral("wallpaper_2026-01-02_03-04-05.png")},
        {"space", QStringLiteral("my wallpaper.png")},
        {"quotes", QStringLiteral("it's a \"quote\".png")},
        {"newline", QStringLiteral("two\nlines.png")},
        {"leading dash", QStringLiteral("-o evil.png")},
        {"non-ASCII", QStringLiteral("Bildschirm äöü 日本.png")},
        {"shell syntax", QStringLiteral("$(touch pwned);`id`,x\\y.png")},
    };
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) < tolerance &&
           std::abs(a.green() - b.green()) < tolerance && std::abs(a.blue() - b.blue()) < tolerance;
}

QColor caseColor(int index)
{
    static const QColor colors[] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200)};
    return colors[index % 3];
}

bool waitFor(const std::function<bool()> &check, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!check()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

QColor rootPixel(int x, int y)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window 0 is the root window: what every monitor shows.
    const QImage image =
        screen->grabWindow(0, x - screen->geometry().x(), y - screen->geometry().y(), 1, 1)
            .toImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(shownTimeoutMs) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool makePrimary(const QString &output)
{
    return runTool(QStringLiteral("xrandr"),
                   {QStringLiteral("--output"), output, QStringLiteral("--primary")}) &&
           waitFor([&] { return QGuiApplication::primaryScreen()->name() == output; });
}

bool showsWindow(qint64 pid)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(pid)});
    return xdotool.waitForFinished(shownTimeoutMs) && xdotool.exitCode() == 0 &&
           !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

Daemon::~Daemon()
{
    stop();
}

bool Daemon::start(const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process.start();
    if (!m_process.waitForStarted(30000))
        return false;
    m_group = pid_t(m_process.processId());
    return true;
}

void Daemon::stop()
{
    if (m_group <= 0)
        return;
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(-m_group, SIGTERM);
        if (!m_process.waitForFinished(3000)) {
            ::kill(-m_group, SIGKILL);
            m_process.waitForFinished(3000);
        }
    }
    // Children that outlived their parent in the group; gone once the group is empty.
    ::kill(-m_group, SIGKILL);
    QDeadlineTimer deadline(10000);
    while (::kill(-m_group, 0) == 0 && !deadline.hasExpired())
        QThread::msleep(10);
    m_group = 0;
    m_log += m_process.readAll();
}

bool Daemon::waitUntil(const std::function<bool()> &ready, int timeoutMs)
{
    bool ended = false;
    const bool up = waitFor(
        [&] {
            if (ready())
                return true;
            ended = m_process.state() == QProcess::NotRunning;
            return ended;
        },
        timeoutMs);
    if (up && !ended)
        return true;
    const QByteArray log = output();
    if (ended)
        qWarning("%s ended (exit status %d) before it was ready; it wrote:\n%s",
                 qPrintable(m_process.program()), m_process.exitCode(), log.constData());
    else
        qWarning("%s was not ready in %d ms; it wrote:\n%s", qPrintable(m_process.program()),
                 timeoutMs, log.constData());
    return false;
}

bool startBus(Daemon &bus, const QString &socket)
{
    return bus.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:path=") + socket}) &&
           bus.waitUntil([&] { return bus.output().contains("unix:path="); });
}

QDBusMessage plasmaScriptCall(const QString &script)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    return call;
}

QString plasmaScript(const QDBusConnection &bus, const QString &script, int timeoutMs)
{
    const QDBusReply<QString> reply = bus.call(plasmaScriptCall(script), QDBus::Block, timeoutMs);
    return reply.isValid() ? reply.value().trimmed() : QString();
}

QString plasmaImageAt(const QDBusConnection &bus, int x)
{
    return plasmaScript(
        bus, QStringLiteral("var d = desktops().filter(function (d) {\n"
                            "    var g = screenGeometry(d.screen);\n"
                            "    return d.screen >= 0 && g.x <= %1 && %1 < g.x + g.width;\n"
                            "})[0];\n"
                            "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", "
                            "\"General\"];\n"
                            "print(String(d.readConfig(\"Image\")));\n")
                 .arg(x));
}

bool startPlasmaShell(Daemon &shell, const QDBusConnection &bus,
                      const QProcessEnvironment &environment, int monitors)
{
    return shell.start(QStringLiteral("plasmashell"), {}, environment) && shell.waitUntil([&] {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.plasmashell")) &&
               plasmaScript(bus, QStringLiteral("print(desktops().filter(function (d) { return "
                                                "d.screen >= 0; }).length)")) ==
                   QString::number(monitors);
    });
}

void checkPlasmaSetsPrimary(const QDBusConnection &bus, const QString &folder,
                            const QString &primary, const QRect &area, const QRect &otherArea,
                            const QColor &color, const std::function<QColor(int, int)> &pixel)
{
    // Plasma counts the primary as its screen 0 once it has followed the change.
    QVERIFY(waitFor([&] {
        return plasmaScript(bus, QStringLiteral("print(screenGeometry(0).x)")) ==
               QString::number(area.x());
    }));
    const QString otherBefore = plasmaImageAt(bus, otherArea.x());

    const QString path =
        writePicture(folder, QStringLiteral("it's %1.png").arg(primary), color, QSize(64, 36));
    PlasmaDesktopBackground plasma{bus};
    const DesktopOutcome outcome = await(plasma.setPicture(path, primary));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    QCOMPARE(QUrl(plasmaImageAt(bus, area.x())).toLocalFile(), path);
    QCOMPARE(plasmaImageAt(bus, otherArea.x()), otherBefore);
    // Above the panel, which sits at the bottom of the primary.
    QVERIFY2(waitFor([&] { return near(pixel(area.center().x(), 300), color); }),
             qPrintable(pixel(area.center().x(), 300).name()));
    QVERIFY2(!near(pixel(otherArea.center().x(), 300), color),
             "the other monitor keeps its picture");
}

QFuture<ProcessResult> FakeRunner::run(const QString &program, const QStringList &arguments,
                                       std::chrono::milliseconds)
{
    calls.append({program, arguments});
    return QtFuture::makeReadyFuture(answer ? answer(calls.last()) : ok());
}

qint64 FakeRunner::startDetached(const QString &program, const QStringList &arguments)
{
    calls.append({program, arguments});
    return detachedPid;
}

QList<ProcessTable::Entry> FakeRunner::running(const QString &program) const
{
    QList<ProcessTable::Entry> found;
    for (const auto &entry : processes) {
        if (QFileInfo(entry.arguments.value(0)).fileName() == program)
            found.append(entry);
    }
    return found;
}

ProcessResult FakeRunner::ok(const QByteArray &output)
{
    ProcessResult result;
    result.status = ProcessResult::Status::Finished;
    result.exitCode = 0;
    result.standardOutput = output;
    return result;
}

ProcessResult FakeRunner::failed(int exitCode, const QByteArray &error)
{
    ProcessResult result;
    result.status = ProcessResult::Status::Finished;
    result.exitCode = exitCode;
    result.standardError = error;
    return result;
}

} // namespace PlatformTest
