// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"
#include "platform/processrunner.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <functional>
#include <sys/types.h>

namespace PlatformTest {

// Time-outs of the waits below: long enough for a machine that runs every suite at once, the
// sanitizer build beside it, with all of its cores busy.
constexpr int readyTimeoutMs = 120000; // a desktop or shell starting up
constexpr int shownTimeoutMs = 30000;  // a change showing on screen or in a read-back

// Waits (running the event loop) for a backend's answer; a failed outcome saying "timed out
// in the test" when none came.
DesktopOutcome await(QFuture<DesktopOutcome> future, int timeoutMs = 60000);

// Writes a `size` picture of one colour as PNG; returns its absolute path.
QString writePicture(const QString &folder, const QString &fileName, const QColor &color,
                     QSize size = QSize(320, 180));

// File names that trip tools and scripts: spaces, quotes, a newline, a leading dash, letters
// beyond ASCII, shell syntax.
QList<std::pair<const char *, QString>> awkwardNames();

// Whether two colours match within what scaling and colour conversion change.
bool near(const QColor &a, const QColor &b, int tolerance = 8);

// One colour per case, so each case shows a change from the one before.
QColor caseColor(int index);

// Polls `check` with the event loop running.
bool waitFor(const std::function<bool()> &check, int timeoutMs = shownTimeoutMs);

// The colour at (x, y) of the X root window as shown, inferior windows included.
QColor rootPixel(int x, int y);

// Runs a tool to its end; true when it exited with 0. What it writes to stderr shows in the log.
bool runTool(const QString &program, const QStringList &arguments);

// Makes the RandR output `output` the primary one and waits until Qt follows.
bool makePrimary(const QString &output);

// Whether the process shows a window on the X server.
bool showsWindow(qint64 pid);

// A daemon the test starts, in its own process group; the whole group is ended, and waited for,
// when this goes away, whatever the test's outcome.
class Daemon
{
public:
    Daemon() = default;
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;
    ~Daemon();

    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    void stop();
    // Waits until `ready` holds; false when it does not in time or the daemon ends first, after
    // logging all that the daemon wrote.
    bool waitUntil(const std::function<bool()> &ready, int timeoutMs = readyTimeoutMs);
    QProcess &process() { return m_process; }
    // Everything it wrote so far.
    QByteArray output()
    {
        m_log += m_process.readAll();
        return m_log;
    }

private:
    QProcess m_process;
    QByteArray m_log;
    pid_t m_group = 0;
};

// Starts a D-Bus session bus listening on `socket`; true once it accepts connections (it prints
// its address only then).
bool startBus(Daemon &bus, const QString &socket);

// The call that runs `script` in the Plasma shell.
QDBusMessage plasmaScriptCall(const QString &script);

// Runs `script` in the Plasma shell reached through `bus`: what it printed, trimmed; empty when
// the call failed.
QString plasmaScript(const QDBusConnection &bus, const QString &script, int timeoutMs = 10000);

// The picture of the Plasma desktop that lies on the monitor at `x`, as the shell keeps it.
QString plasmaImageAt(const QDBusConnection &bus, int x);

// Starts plasmashell with `environment`; true once it has a desktop on each of `monitors`.
bool startPlasmaShell(Daemon &shell, const QDBusConnection &bus,
                      const QProcessEnvironment &environment, int monitors);

// With `primary` just made the primary output: waits until Plasma has followed, sets a picture
// of `color` for it and checks the shell's settings and `pixel` on both monitors; the other
// monitor keeps what it had.
void checkPlasmaSetsPrimary(const QDBusConnection &bus, const QString &folder,
                            const QString &primary, const QRect &area, const QRect &otherArea,
                            const QColor &color, const std::function<QColor(int, int)> &pixel);

// Records every call and answers from a script of canned results; tools are found in `tools`.
class FakeRunner final : public ProcessRunner
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
    };

    QHash<QString, QString> tools; // name -> path
    QList<Call> calls;
    // Answer for a call; unscripted calls succeed with no output.
    std::function<ProcessResult(const Call &)> answer;
    qint64 detachedPid = 0;
    QList<ProcessTable::Entry> processes; // what running() sees; none unless a test adds some

    QString findProgram(const QString &name) const override { return tools.value(name); }
    QFuture<ProcessResult> run(const QString &program, const QStringList &arguments,
                               std::chrono::milliseconds timeout) override;
    qint64 startDetached(const QString &program, const QStringList &arguments) override;
    QList<ProcessTable::Entry> running(const QString &program) const override;

    static ProcessResult ok(const QByteArray &output = {});
    static ProcessResult failed(int exitCode, const QByteArray &error = {});
};

} // namespace PlatformTest
