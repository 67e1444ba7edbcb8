#pragma once

#include "platform/desktopbackground.h"
#include "platform/processrunner.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QProcess>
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
