// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/xfcedesktopbackground.h"

#include "platform/desktopdrawer.h"
#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"
#include "platform/randrlayout.h"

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
    , m_layout(&RandrLayout::current)
{}

void XfceDesktopBackground::setLayoutSource(std::function<RandrLayout()> source)
{
    m_layout = std::move(source);
}

XfceDesktopBackground::Targets XfceDesktopBackground::targetProperties(const QStringList &existing,
                                                                       const QString &screenName,
                                                                       const QStringList &outputs,
                                                                       int workspaceCount)
{
    static const QRegularExpression pattern(
        QStringLiteral("^/backdrop/screen(\\d+)/monitor(.+)/workspace(\\d+)/last-image$"));
    // Monitor groups as the desktop named them: after their connectors, older versions
    // monitor0, monitor1, ...
    QStringList monitors, byName, byOutput, known;
    int highestWorkspace = -1;
    for (const QString &property : existing) {
        const auto match = pattern.match(property);
        if (!match.hasMatch())
            continue;
        const QString monitor = QStringLiteral("/backdrop/screen%1/monitor%2/")
                                    .arg(match.captured(1), match.captured(2));
        if (!monitors.contains(monitor)) {
            monitors.append(monitor);
            known.append(match.captured(2));
        }
        if (match.captured(2) == screenName && !byName.contains(monitor))
            byName.append(monitor);
        if (outputs.contains(match.captured(2)) && !byOutput.contains(monitor))
            byOutput.append(monitor);
        highestWorkspace = std::max(highestWorkspace, match.captured(3).toInt());
    }
    Targets targets;
    known.removeDuplicates();
    if (!byName.isEmpty()) {
        monitors = byName;
    } else if (!byOutput.isEmpty()) {
        // Qt names the monitor, xfdesktop the connector that shows it.
        monitors = byOutput;
    } else if (!monitors.isEmpty()) {
        // A desktop whose monitors match none of the primary's names (monitor0, or a monitor
        // of no output of its own) gets the picture on every monitor it knows: better than on
        // none.
        targets.fallback =
            screenName.isEmpty()
                ? QStringLiteral("fell back to every monitor: no primary screen was named")
                : QStringLiteral("fell back to every monitor: xfdesktop has no monitor matching %1 "
                                 "(it has %2)")
                      .arg(screenName, known.join(QStringLiteral(", ")));
    } else {
        // A fresh install has no properties until the desktop writes them; it names monitors
        // after their connectors.
        const QString name = !outputs.isEmpty()      ? outputs.first()
                             : !screenName.isEmpty() ? screenName
                                                     : QStringLiteral("0");
        monitors.append(QStringLiteral("/backdrop/screen0/monitor%1/").arg(name));
    }
    const int workspaces = std::max({1, workspaceCount, highestWorkspace + 1});
    for (const QString &monitor : std::as_const(monitors)) {
        for (int workspace = 0; workspace < workspaces; ++workspace)
            targets.properties.append(monitor +
                                      QStringLiteral("workspace%1/last-image").arg(workspace));
    }
    return targets;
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
                  const Targets targets =
                      targetProperties(existing, screenName, m_layout().outputsShowing(screenName),
                                       std::min(count, 64));
                  writeFrom(targets.properties, 0, path, targets.fallback, outcome);
              });
}

void XfceDesktopBackground::writeFrom(const QStringList &properties, int index, const QString &path,
                                      const QString &fallback, const PendingOutcome &outcome)
{
    if (index == properties.size()) {
        readBack(properties, 0, path, fallback, outcome);
        return;
    }
    // The path is absolute, so it never reads as an option.
    m_runner
        ->run(m_xfconfQuery, {QStringLiteral("-c"), channel, QStringLiteral("-p"),
                              properties.at(index), QStringLiteral("-n"), QStringLiteral("-t"),
                              QStringLiteral("string"), QStringLiteral("-s"), path})
        .then(m_context.get(),
              [this, properties, index, path, fallback, outcome](const ProcessResult &r) {
                  if (!r.succeeded()) {
                      outcome.fail(describeFailure(r));
                      return;
                  }
                  writeFrom(properties, index + 1, path, fallback, outcome);
              });
}

void XfceDesktopBackground::readBack(const QStringList &properties, int index, const QString &path,
                                     const QString &fallback, const PendingOutcome &outcome)
{
    if (index == properties.size()) {
        outcome.succeed(DesktopDrawer::joined(
            fallback, DesktopDrawer(QStringLiteral("xfdesktop"), QStringLiteral("XFCE"))
                          .absenceDetail(*m_runner)));
        return;
    }
    m_runner
        ->run(m_xfconfQuery,
              {QStringLiteral("-c"), channel, QStringLiteral("-p"), properties.at(index)})
        .then(m_context.get(),
              [this, properties, index, path, fallback, outcome](const ProcessResult &r) {
                  QString value = QString::fromUtf8(r.standardOutput);
                  if (value.endsWith(QLatin1Char('\n')))
                      value.chop(1);
                  if (!r.succeeded() || value != path) {
                      outcome.fail(QStringLiteral("the XFCE settings did not keep the picture"));
                      return;
                  }
                  readBack(properties, index + 1, path, fallback, outcome);
              });
}
