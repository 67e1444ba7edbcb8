#include "platform/xfcedesktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"

#include <QRegularExpression>

namespace {
const QString channel = QStringLiteral("xfce4-desktop");

QString describeFailure(const ProcessResult &result)
{
    switch (result.status) {
    case ProcessResult::Status::NotStarted:
        return QStringLiteral("xfconf-query could not be started");
    case ProcessResult::Status::TimedOut:
        return QStringLiteral("the XFCE settings service did not answer in time");
    default:
        break;
    }
    if (result.standardError.contains("libxfconf") || result.standardError.contains("D-Bus"))
        return QStringLiteral("the XFCE settings service is not running");
    return QStringLiteral("the XFCE settings refused the picture");
}
} // namespace

XfceDesktopBackground::XfceDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                             QString xfconfQuery)
    : m_runner(std::move(runner))
    , m_xfconfQuery(std::move(xfconfQuery))
{}

QStringList XfceDesktopBackground::targetProperties(const QStringList &existing,
                                                    const QString &screenName, int workspaceCount)
{
    static const QRegularExpression pattern(
        QStringLiteral("^/backdrop/screen(\\d+)/monitor(.+)/workspace(\\d+)/last-image$"));
    // Monitor groups as the desktop named them; older versions used monitor0, monitor1, ...
    QStringList monitors, primary;
    int highestWorkspace = -1;
    for (const QString &property : existing) {
        const auto match = pattern.match(property);
        if (!match.hasMatch())
            continue;
        const QString monitor = QStringLiteral("/backdrop/screen%1/monitor%2/")
                                    .arg(match.captured(1), match.captured(2));
        if (!monitors.contains(monitor))
            monitors.append(monitor);
        if (match.captured(2) == screenName && !primary.contains(monitor))
            primary.append(monitor);
        highestWorkspace = std::max(highestWorkspace, match.captured(3).toInt());
    }
    // A desktop that names its monitors otherwise than the window system does (monitor0, or one
    // monitor across several screens) gets the picture on every monitor it knows: better than on
    // none.
    if (!primary.isEmpty())
        monitors = primary;
    if (monitors.isEmpty()) {
        // A fresh install has no properties until the desktop writes them.
        monitors.append(screenName.isEmpty()
                            ? QStringLiteral("/backdrop/screen0/monitor0/")
                            : QStringLiteral("/backdrop/screen0/monitor%1/").arg(screenName));
    }
    const int workspaces = std::max({1, workspaceCount, highestWorkspace + 1});
    QStringList properties;
    for (const QString &monitor : std::as_const(monitors)) {
        for (int workspace = 0; workspace < workspaces; ++workspace)
            properties.append(monitor + QStringLiteral("workspace%1/last-image").arg(workspace));
    }
    return properties;
}

QFuture<DesktopOutcome> XfceDesktopBackground::setPicture(const QString &filePath,
                                                          const QString &screenName)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    PendingOutcome outcome;
    const QString path = PictureFile::absolutePath(filePath);
    m_runner->run(m_xfconfQuery, {QStringLiteral("-c"), channel, QStringLiteral("-l")})
        .then(m_context.get(), [this, path, screenName, outcome](const ProcessResult &result) {
            if (!result.succeeded()) {
                outcome.fail(describeFailure(result));
                return;
            }
            const QStringList existing =
                QString::fromUtf8(result.standardOutput).split(QLatin1Char('\n'));
            withWorkspaceCount(existing, path, screenName, outcome);
        });
    return outcome.future();
}

void XfceDesktopBackground::withWorkspaceCount(const QStringList &existing, const QString &path,
                                               const QString &screenName,
                                               const PendingOutcome &outcome)
{
    m_runner
        ->run(m_xfconfQuery, {QStringLiteral("-c"), QStringLiteral("xfwm4"), QStringLiteral("-p"),
                              QStringLiteral("/general/workspace_count")})
        .then(m_context.get(),
              [this, existing, path, screenName, outcome](const ProcessResult &result) {
                  // Without a window manager's setting, only the workspaces the desktop knows.
                  const int count =
                      result.succeeded() ? QString::fromUtf8(result.standardOutput).toInt() : 1;
                  writeFrom(targetProperties(existing, screenName, std::min(count, 64)), 0, path,
                            outcome);
              });
}

void XfceDesktopBackground::writeFrom(const QStringList &properties, int index, const QString &path,
                                      const PendingOutcome &outcome)
{
    if (index == properties.size()) {
        readBack(properties, 0, path, outcome);
        return;
    }
    // The path is absolute, so it never reads as an option.
    m_runner
        ->run(m_xfconfQuery, {QStringLiteral("-c"), channel, QStringLiteral("-p"),
                              properties.at(index), QStringLiteral("-n"), QStringLiteral("-t"),
                              QStringLiteral("string"), QStringLiteral("-s"), path})
        .then(m_context.get(), [this, properties, index, path, outcome](const ProcessResult &r) {
            if (!r.succeeded()) {
                outcome.fail(describeFailure(r));
                return;
            }
            writeFrom(properties, index + 1, path, outcome);
        });
}

void XfceDesktopBackground::readBack(const QStringList &properties, int index, const QString &path,
                                     const PendingOutcome &outcome)
{
    if (index == properties.size()) {
        outcome.succeed();
        return;
    }
    m_runner
        ->run(m_xfconfQuery,
              {QStringLiteral("-c"), channel, QStringLiteral("-p"), properties.at(index)})
        .then(m_context.get(), [this, properties, index, path, outcome](const ProcessResult &r) {
            QString value = QString::fromUtf8(r.standardOutput);
            if (value.endsWith(QLatin1Char('\n')))
                value.chop(1);
            if (!r.succeeded() || value != path) {
                outcome.fail(QStringLiteral("the XFCE settings did not keep the picture"));
                return;
            }
            readBack(properties, index + 1, path, outcome);
        });
}
