// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/hyprlanddesktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"
#include "platform/swaydesktopbackground.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString hyprpaper = QStringLiteral("hyprpaper");

bool saidOk(const ProcessResult &result)
{
    return result.succeeded() && result.standardOutput.trimmed() == "ok";
}

QString describeFailure(const ProcessResult &result, const QString &what)
{
    switch (result.status) {
    case ProcessResult::Status::NotStarted:
        return QStringLiteral("hyprctl could not be started");
    case ProcessResult::Status::TimedOut:
        return QStringLiteral("%1 did not answer in time").arg(what);
    default:
        break;
    }
    const QByteArray said = result.standardOutput + result.standardError;
    if (said.contains("Couldn't connect") || said.contains("not running") ||
        said.contains("No such file"))
        return QStringLiteral("%1 is not running").arg(what);
    return QStringLiteral("%1 refused the picture").arg(what);
}
} // namespace

HyprlandDesktopBackground::HyprlandDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                                     QString hyprctl, QString linkFolder)
    : m_runner(std::move(runner))
    , m_hyprctl(std::move(hyprctl))
    , m_link(std::move(linkFolder))
{}

QFuture<DesktopOutcome> HyprlandDesktopBackground::setPicture(const QString &filePath,
                                                              const QString &screenName)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    PendingOutcome outcome;
    const QString path = PictureFile::absolutePath(filePath);
    m_runner->run(m_hyprctl, {QStringLiteral("monitors"), QStringLiteral("-j")})
        .then(m_context.get(), [this, path, screenName, outcome](const ProcessResult &result) {
            if (!result.succeeded()) {
                outcome.fail(describeFailure(result, QStringLiteral("Hyprland")));
                return;
            }
            // Same shape as sway's outputs: name and focused.
            const QString monitor = SwayDesktopBackground::chooseOutput(
                QJsonDocument::fromJson(result.standardOutput).array(), screenName);
            if (monitor.isEmpty()) {
                outcome.fail(QStringLiteral("Hyprland has no monitor"));
                return;
            }
            QString error;
            const QString link = m_link.create(path, &error);
            if (link.isEmpty()) {
                outcome.fail(error);
                return;
            }
            setOn(monitor, link, outcome);
        });
    return outcome.future();
}

void HyprlandDesktopBackground::setOn(const QString &monitor, const QString &link,
                                      const PendingOutcome &outcome)
{
    m_runner
        ->run(m_hyprctl, {hyprpaper, QStringLiteral("wallpaper"),
                          monitor + QLatin1Char(',') + link + QStringLiteral(",cover")})
        .then(m_context.get(), [this, monitor, link, outcome](const ProcessResult &result) {
            if (saidOk(result)) {
                confirm(monitor, link, outcome);
                return;
            }
            if (result.status != ProcessResult::Status::Finished) {
                m_link.discard(link);
                outcome.fail(describeFailure(result, hyprpaper));
                return;
            }
            // hyprpaper before 0.8 wants the picture preloaded and knows no fit mode.
            preloadAndSet(monitor, link, outcome);
        });
}

void HyprlandDesktopBackground::preloadAndSet(const QString &monitor, const QString &link,
                                              const PendingOutcome &outcome)
{
    m_runner->run(m_hyprctl, {hyprpaper, QStringLiteral("preload"), link})
        .then(m_context.get(), [this, monitor, link, outcome](const ProcessResult &preload) {
            if (!saidOk(preload)) {
                m_link.discard(link);
                outcome.fail(describeFailure(preload, hyprpaper));
                return;
            }
            m_runner
                ->run(m_hyprctl,
                      {hyprpaper, QStringLiteral("wallpaper"), monitor + QLatin1Char(',') + link})
                .then(m_context.get(), [this, monitor, link, outcome](const ProcessResult &set) {
                    if (!saidOk(set)) {
                        m_link.discard(link);
                        outcome.fail(describeFailure(set, hyprpaper));
                        return;
                    }
                    confirm(monitor, link, outcome);
                });
        });
}

void HyprlandDesktopBackground::confirm(const QString &monitor, const QString &link,
                                        const PendingOutcome &outcome)
{
    m_runner->run(m_hyprctl, {hyprpaper, QStringLiteral("listactive")})
        .then(m_context.get(), [this, monitor, link, outcome](const ProcessResult &result) {
            // One line per monitor: "NAME = PATH".
            const QString expected = monitor + QStringLiteral(" = ") + link;
            const QStringList lines =
                QString::fromUtf8(result.standardOutput).split(QLatin1Char('\n'));
            if (!result.succeeded() || !lines.contains(expected)) {
                m_link.discard(link);
                outcome.fail(QStringLiteral("hyprpaper did not keep the picture"));
                return;
            }
            m_link.removeAllBut(link);
            // Unloading the older pictures frees hyprpaper's memory; it holds each one decoded.
            m_runner->run(m_hyprctl,
                          {hyprpaper, QStringLiteral("unload"), QStringLiteral("unused")});
            outcome.succeed();
        });
}
