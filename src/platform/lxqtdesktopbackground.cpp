// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/lxqtdesktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"
#include "platform/processtable.h"
#include "platform/randrlayout.h"
#include "platform/readbackpoll.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
QString settingsFile(const QString &profile)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pcmanfm-qt/%1/settings.conf").arg(profile);
}

// The profile of this session's running desktop, or empty when none runs.
QString desktopProfile(const ProcessRunner &runner)
{
    for (const auto &entry : runner.running(QStringLiteral("pcmanfm-qt"))) {
        // pcmanfm-qt finds its running instance on the session bus: one elsewhere would not
        // answer.
        if (entry.arguments.contains(QLatin1String("--desktop")) &&
            ProcessTable::sharesSession(entry, true)) {
            const QString profile = ProcessTable::optionValue(
                entry.arguments, QStringLiteral("profile"), QStringLiteral("p"));
            return profile.isEmpty() ? QStringLiteral("default") : profile;
        }
    }
    return {};
}

// pcmanfm-qt cannot be told a monitor: one picture spans them all, or with a picture per monitor
// the one it sets lands where pcmanfm-qt chooses.
QString monitorsDetail(const QString &profile)
{
    if (RandrLayout::current().monitors.size() <= 1)
        return {};
    if (QSettings(settingsFile(profile), QSettings::IniFormat)
            .value(QStringLiteral("Desktop/PerScreenWallpaper"))
            .toBool())
        return QStringLiteral("LXQt shows it on one monitor of its own choosing, not "
                              "necessarily the primary");
    return QStringLiteral("LXQt shows one picture across all monitors");
}
} // namespace

LxqtDesktopBackground::LxqtDesktopBackground(std::shared_ptr<ProcessRunner> runner,
                                             QString pcmanfmQt)
    : m_runner(std::move(runner))
    , m_pcmanfmQt(std::move(pcmanfmQt))
{}

QFuture<DesktopOutcome> LxqtDesktopBackground::setPicture(const QString &filePath, const QString &)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    const QString profile = desktopProfile(*m_runner);
    if (profile.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(
            QStringLiteral("the LXQt desktop (pcmanfm-qt --desktop) is not running")));

    const QString path = PictureFile::absolutePath(filePath);
    QStringList arguments{QStringLiteral("--set-wallpaper=") + path};
    // The user's scaling stays; only a desktop that shows no picture at all gets one. Its
    // "zoom" mode paints nothing here, so "fit" keeps the whole picture visible.
    const QString mode = QSettings(settingsFile(profile), QSettings::IniFormat)
                             .value(QStringLiteral("Desktop/WallpaperMode"))
                             .toString();
    if (mode.isEmpty() || mode == QLatin1String("none") || mode == QLatin1String("color"))
        arguments.append(QStringLiteral("--wallpaper-mode=fit"));

    PendingOutcome outcome;
    m_runner->run(m_pcmanfmQt, arguments)
        .then(m_context.get(), [this, path, profile, outcome](const ProcessResult &result) {
            if (!result.succeeded()) {
                outcome.fail(result.status == ProcessResult::Status::TimedOut
                                 ? QStringLiteral("the LXQt desktop did not answer in time")
                                 : QStringLiteral("the LXQt desktop refused the picture"));
                return;
            }
            ReadBackPoll::start(
                m_context.get(),
                [path, profile] {
                    return QSettings(settingsFile(profile), QSettings::IniFormat)
                               .value(QStringLiteral("Desktop/Wallpaper"))
                               .toString() == path;
                },
                std::chrono::seconds(3),
                [outcome, profile](bool kept) {
                    if (kept)
                        outcome.succeed(monitorsDetail(profile));
                    else
                        outcome.fail(QStringLiteral("the LXQt desktop did not keep the picture"));
                });
        });
    return outcome.future();
}
