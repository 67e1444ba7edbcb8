// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/wlrootsdesktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"
#include "platform/processtable.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace {
bool isRunningSwaybg(const ProcessRunner &runner, qint64 pid)
{
    for (const auto &entry : runner.running(QStringLiteral("swaybg"))) {
        if (entry.pid == pid)
            return true;
    }
    return false;
}

// The Wayland socket a process with this environment talks to.
QString waylandSocket(const QString &display, const QString &runtime)
{
    const QString name = display.isEmpty() ? QStringLiteral("wayland-0") : display;
    return name.startsWith(QLatin1Char('/')) ? name : runtime + QLatin1Char('/') + name;
}

// Whether that process paints on our compositor, not on another session of the same user.
bool onOurCompositor(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString display, runtime;
    for (const QByteArray &variable : file.readAll().split('\0')) {
        if (variable.startsWith("WAYLAND_DISPLAY="))
            display = QFile::decodeName(variable.mid(16));
        else if (variable.startsWith("XDG_RUNTIME_DIR="))
            runtime = QFile::decodeName(variable.mid(16));
    }
    return waylandSocket(display, runtime) ==
           waylandSocket(qEnvironmentVariable("WAYLAND_DISPLAY"),
                         qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

const QString everyOutput = QStringLiteral("*");

// What the user should know about the monitor that got the picture.
QString shownOn(const QString &screenName)
{
    if (screenName.isEmpty())
        return QStringLiteral("shown on every monitor: no primary monitor was named");
    return QStringLiteral("shown on %1, the monitor the compositor lists first: it does not say "
                          "which monitor has the focus")
        .arg(screenName);
}

// One output's part of a swaybg command line; "*" holds what comes before any -o.
struct SwaybgConfig
{
    QString output;
    QStringList options; // as -c/-i/-m pairs
};

QList<SwaybgConfig> swaybgConfigs(const ProcessTable::Entry &entry)
{
    static const std::pair<QLatin1String, QChar> longNames[] = {
        {QLatin1String("color"), QLatin1Char('c')},
        {QLatin1String("image"), QLatin1Char('i')},
        {QLatin1String("mode"), QLatin1Char('m')},
        {QLatin1String("output"), QLatin1Char('o')},
    };
    // A relative picture is relative to that swaybg's own working folder.
    const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(entry.pid));
    QList<SwaybgConfig> configs{{everyOutput, {}}};
    const QStringList &arguments = entry.arguments;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        QChar option;
        QString value;
        bool attached = false;
        if (argument.startsWith(QLatin1String("--"))) {
            const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
            for (const auto &[longName, shortName] : longNames) {
                if (name == longName)
                    option = shortName;
            }
            attached = argument.contains(QLatin1Char('='));
            value = argument.section(QLatin1Char('='), 1);
        } else if (argument.size() >= 2 && argument.at(0) == QLatin1Char('-') &&
                   QStringLiteral("cimo").contains(argument.at(1))) {
            option = argument.at(1);
            attached = argument.size() > 2;
            value = argument.mid(2);
        }
        if (option.isNull())
            continue;
        if (!attached) {
            if (++i >= arguments.size())
                break;
            value = arguments.at(i);
        }
        if (option == QLatin1Char('o')) {
            configs.append({value, {}});
            continue;
        }
        if (option == QLatin1Char('i') && !cwd.isEmpty())
            value = QDir(cwd).absoluteFilePath(value);
        configs.last().options << QStringLiteral("-") + option << value;
    }
    return configs;
}

// Whether that swaybg paints `output`; a swaybg without -o paints every output.
bool paints(const QList<SwaybgConfig> &configs, const QString &output)
{
    return std::any_of(configs.begin(), configs.end(), [&](const SwaybgConfig &config) {
        return !config.options.isEmpty() &&
               (config.output == output || config.output == everyOutput);
    });
}

// One swaybg that shows `path` on `output` and keeps what `replaced` show elsewhere. Of two
// swaybg the older is on top, so the oldest one's options come last and win.
QStringList replacingArguments(QList<ProcessTable::Entry> replaced, const QString &output,
                               const QString &path)
{
    std::sort(replaced.begin(), replaced.end(),
              [](const auto &a, const auto &b) { return a.pid > b.pid; });
    QStringList every, others;
    for (const auto &entry : std::as_const(replaced)) {
        for (const SwaybgConfig &config : swaybgConfigs(entry)) {
            if (config.output == output || config.options.isEmpty())
                continue;
            if (config.output == everyOutput)
                every << config.options;
            else
                others << QStringLiteral("-o") << config.output << config.options;
        }
    }
    const QStringList ours{QStringLiteral("-i"), path, QStringLiteral("-m"),
                           QStringLiteral("fill")};
    if (output == everyOutput)
        return ours + others;
    return every + others + QStringList{QStringLiteral("-o"), output} + ours;
}
} // namespace

WlrootsDesktopBackground::WlrootsDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                                   QString swww, QString swaybg)
    : m_runner(std::move(runner))
    , m_swww(std::move(swww))
    , m_swaybg(std::move(swaybg))
{}

// The last swaybg stays: it keeps showing the picture after the app ends.
WlrootsDesktopBackground::~WlrootsDesktopBackground() = default;

QFuture<DesktopOutcome> WlrootsDesktopBackground::setPicture(const QString &filePath,
                                                             const QString &screenName)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    PendingOutcome outcome;
    const QString path = PictureFile::absolutePath(filePath);
    if (m_swww.isEmpty()) {
        setWithSwaybg(path, screenName, outcome);
        return outcome.future();
    }
    m_runner->run(m_swww, {QStringLiteral("query")})
        .then(m_context.get(), [this, path, screenName, outcome](const ProcessResult &result) {
            if (result.succeeded())
                setWithSwww(path, screenName, outcome);
            else if (!m_swaybg.isEmpty())
                setWithSwaybg(path, screenName, outcome);
            else
                outcome.fail(QStringLiteral("swww-daemon is not running"));
        });
    return outcome.future();
}

void WlrootsDesktopBackground::setWithSwww(const QString &path, const QString &screenName,
                                           const PendingOutcome &outcome)
{
    QStringList arguments{QStringLiteral("img"), path};
    if (!screenName.isEmpty())
        arguments << QStringLiteral("--outputs") << screenName;
    m_runner->run(m_swww, arguments)
        .then(m_context.get(), [screenName, outcome](const ProcessResult &result) {
            if (result.succeeded())
                outcome.succeed(shownOn(screenName));
            else if (result.status == ProcessResult::Status::TimedOut)
                outcome.fail(QStringLiteral("swww did not answer in time"));
            else
                outcome.fail(QStringLiteral("swww refused the picture"));
        });
}

void WlrootsDesktopBackground::setWithSwaybg(const QString &path, const QString &screenName,
                                             const PendingOutcome &outcome)
{
    // A new swaybg would sit beneath the ones already painting the output, so it takes over
    // their command lines and they end once it shows.
    const QString output = screenName.isEmpty() ? everyOutput : screenName;
    QList<ProcessTable::Entry> replaced;
    for (const auto &entry : m_runner->running(QStringLiteral("swaybg"))) {
        if (entry.pid == m_lastSwaybg ||
            (paints(swaybgConfigs(entry), output) && onOurCompositor(entry.pid)))
            replaced.append(entry);
    }
    const qint64 pid =
        m_runner->startDetached(m_swaybg, replacingArguments(replaced, output, path));
    if (pid <= 0) {
        outcome.fail(QStringLiteral("swaybg could not be started"));
        return;
    }
    // swaybg reports a missing compositor only by exiting; give it a moment.
    QTimer::singleShot(m_settleTime, m_context.get(), [this, pid, replaced, screenName, outcome] {
        if (!isRunningSwaybg(*m_runner, pid)) {
            outcome.fail(QStringLiteral("swaybg could not show the picture"));
            return;
        }
        for (const auto &entry : replaced) {
            if (isRunningSwaybg(*m_runner, entry.pid))
                ::kill(pid_t(entry.pid), SIGTERM);
        }
        m_lastSwaybg = pid;
        outcome.succeed(shownOn(screenName));
    });
}
