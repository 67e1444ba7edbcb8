#include "platform/x11desktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"

X11DesktopBackground::X11DesktopBackground(std::shared_ptr<ProcessRunner> runner, Tool tool,
                                           QString program)
    : m_runner(std::move(runner))
    , m_tool(tool)
    , m_program(std::move(program))
{}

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
                                            const QString &screenName)
{
    // Paths are absolute, so none reads as an option.
    switch (tool) {
    case Tool::Xwallpaper:
        if (screenName.isEmpty())
            return {QStringLiteral("--zoom"), path};
        return {QStringLiteral("--output"), screenName, QStringLiteral("--zoom"), path};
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
    const QString tool = toolNames().at(int(m_tool));
    m_runner->run(m_program, arguments(m_tool, PictureFile::absolutePath(filePath), screenName))
        .then(m_context.get(), [this, tool, screenName, outcome](const ProcessResult &result) {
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
            // xwallpaper skips an output it does not know and still exits 0.
            if (m_tool == Tool::Xwallpaper && result.standardError.contains("was not found")) {
                outcome.fail(QStringLiteral("xwallpaper found no output named %1").arg(screenName));
                return;
            }
            if (!result.succeeded()) {
                outcome.fail(QStringLiteral("%1 could not set the picture").arg(tool));
                return;
            }
            outcome.succeed();
        });
    return outcome.future();
}
