// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/x11desktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"
#include "platform/randrlayout.h"
#include "platform/rootpicture.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QtConcurrent>

namespace {
// A file that goes when the last one who needs it lets go: the call's continuation, or its
// cancellation when the backend goes first.
struct TemporaryPicture
{
    QString path;
    TemporaryPicture() = default;
    TemporaryPicture(const TemporaryPicture &) = delete;
    TemporaryPicture &operator=(const TemporaryPicture &) = delete;
    ~TemporaryPicture()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// The whole screen as hsetroot is to show it, in a file of the temporary folder that only this
// user can read; empty when the picture cannot be read or the file written.
QString composeScreen(const QString &path, const QRect &area)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    const QImage screen = RootPicture::current();
    if (picture.isNull() || screen.isNull())
        return {};
    QTemporaryFile file(
        QDir(QDir::tempPath()).filePath(QStringLiteral("velmorra-root-XXXXXX.png")));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    QImageWriter writer(&file, "png");
    // Read once and removed: speed matters, size does not.
    writer.setQuality(90);
    if (!writer.write(RootPicture::withPictureOn(screen, picture, area))) {
        file.remove();
        return {};
    }
    file.close();
    return file.fileName();
}
} // namespace

X11DesktopBackground::X11DesktopBackground(std::shared_ptr<ProcessRunner> runner, Tool tool,
                                           QString program)
    : m_runner(std::move(runner))
    , m_tool(tool)
    , m_program(std::move(program))
    , m_layout(&RandrLayout::current)
{}

void X11DesktopBackground::setLayoutSource(std::function<RandrLayout()> source)
{
    m_layout = std::move(source);
}

QStringList X11DesktopBackground::toolNames()
{
    return {QStringLiteral("xwallpaper"), QStringLiteral("feh"), QStringLiteral("nitrogen"),
            QStringLiteral("hsetroot")};
}

QString X11DesktopBackground::name() const
{
    return QStringLiteral("X11 (%1)").arg(toolNames().at(int(m_tool)));
}

QStringList X11DesktopBackground::arguments(Tool tool, const QString &path,
                                            const QStringList &outputs)
{
    // Paths are absolute, so none reads as an option.
    switch (tool) {
    case Tool::Xwallpaper: {
        if (outputs.isEmpty())
            return {QStringLiteral("--zoom"), path};
        QStringList arguments;
        for (const QString &output : outputs)
            arguments << QStringLiteral("--output") << output << QStringLiteral("--zoom") << path;
        return arguments;
    }
    case Tool::Feh:
        return {QStringLiteral("--no-fehbg"), QStringLiteral("--bg-fill"), QStringLiteral("--"),
                path};
    case Tool::Nitrogen:
        return {QStringLiteral("--head=0"), QStringLiteral("--set-zoom-fill"),
                QStringLiteral("--save"), path};
    case Tool::Hsetroot:
        return {QStringLiteral("-cover"), path};
    }
    return {};
}

QFuture<DesktopOutcome> X11DesktopBackground::setPicture(const QString &filePath,
                                                         const QString &screenName)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    PendingOutcome outcome;
    const QString path = PictureFile::absolutePath(filePath);
    QStringList outputs;
    QString fallback;
    if (m_tool == Tool::Hsetroot) {
        setWithHsetroot(path, screenName, outcome);
        return outcome.future();
    }
    if (m_tool == Tool::Xwallpaper) {
        // Qt's screen name is a RandR monitor's; xwallpaper wants the output that shows it.
        outputs = m_layout().outputsShowing(screenName);
        if (outputs.isEmpty())
            fallback = screenName.isEmpty()
                           ? QStringLiteral("fell back to every monitor: no primary monitor was "
                                            "named")
                           : QStringLiteral("fell back to every monitor: no RandR output shows "
                                            "monitor %1")
                                 .arg(screenName);
    }
    run(path, outputs, fallback, outcome);
    return outcome.future();
}

void X11DesktopBackground::run(const QString &path, const QStringList &outputs,
                               const QString &fallback, const PendingOutcome &outcome)
{
    const QString tool = toolNames().at(int(m_tool));
    m_runner->run(m_program, arguments(m_tool, path, outputs))
        .then(m_context.get(),
              [this, tool, path, outputs, fallback, outcome](const ProcessResult &result) {
                  switch (result.status) {
                  case ProcessResult::Status::NotStarted:
                      outcome.fail(QStringLiteral("%1 could not be started").arg(tool));
                      return;
                  case ProcessResult::Status::TimedOut:
                      outcome.fail(QStringLiteral("%1 did not finish in time").arg(tool));
                      return;
                  default:
                      break;
                  }
                  // xwallpaper skips an output it does not know and still exits 0: one that
                  // went away since the layout was read. The whole screen then.
                  if (m_tool == Tool::Xwallpaper && !outputs.isEmpty() &&
                      result.standardError.contains("was not found")) {
                      run(path, {},
                          QStringLiteral("fell back to every monitor: xwallpaper found no output "
                                         "named %1")
                              .arg(outputs.join(QStringLiteral(", "))),
                          outcome);
                      return;
                  }
                  if (!result.succeeded()) {
                      outcome.fail(QStringLiteral("%1 could not set the picture").arg(tool));
                      return;
                  }
                  outcome.succeed(fallback);
              });
}

void X11DesktopBackground::setWithHsetroot(const QString &path, const QString &screenName,
                                           const PendingOutcome &outcome)
{
    const RandrLayout layout = m_layout();
    if (layout.monitors.size() <= 1) {
        runHsetroot(arguments(Tool::Hsetroot, path), {}, {}, outcome);
        return;
    }
    const QRect area = layout.geometryOf(screenName);
    if (area.isEmpty()) {
        runHsetroot({QStringLiteral("-root"), QStringLiteral("-cover"), path}, {},
                    screenName.isEmpty()
                        ? QStringLiteral("hsetroot showed one picture across every monitor: no "
                                         "primary monitor was named")
                        : QStringLiteral("hsetroot showed one picture across every monitor: no "
                                         "monitor is named %1")
                              .arg(screenName),
                    outcome);
        return;
    }
    // Decoding and encoding a screenful takes a while: not on the UI thread.
    auto composed = std::make_shared<TemporaryPicture>();
    QtConcurrent::run([composed, path, area] {
        composed->path = composeScreen(path, area);
    }).then(m_context.get(), [this, path, composed, outcome] {
        if (composed->path.isEmpty()) {
            runHsetroot({QStringLiteral("-root"), QStringLiteral("-cover"), path}, {},
                        QStringLiteral("hsetroot showed one picture across every monitor: "
                                       "the screen could not be prepared for one monitor"),
                        outcome);
            return;
        }
        // Exactly the root window's size, so "fill" places it pixel for pixel.
        runHsetroot({QStringLiteral("-root"), QStringLiteral("-fill"), composed->path}, composed,
                    {}, outcome);
    });
}

void X11DesktopBackground::runHsetroot(const QStringList &arguments,
                                       const std::shared_ptr<void> &kept, const QString &fallback,
                                       const PendingOutcome &outcome)
{
    m_runner->run(m_program, arguments)
        .then(m_context.get(), [kept, fallback, outcome](const ProcessResult &result) {
            switch (result.status) {
            case ProcessResult::Status::NotStarted:
                outcome.fail(QStringLiteral("hsetroot could not be started"));
                return;
            case ProcessResult::Status::TimedOut:
                outcome.fail(QStringLiteral("hsetroot did not finish in time"));
                return;
            default:
                break;
            }
            if (!result.succeeded()) {
                outcome.fail(QStringLiteral("hsetroot could not set the picture"));
                return;
            }
            outcome.succeed(fallback);
        });
}
