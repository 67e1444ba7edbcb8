// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/lxdedesktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"
#include "platform/processtable.h"
#include "platform/randrlayout.h"
#include "platform/readbackpoll.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace {
// The profile of this session's running desktop, or empty when none runs.
QString desktopProfile(const ProcessRunner &runner)
{
    for (const auto &entry : runner.running(QStringLiteral("pcmanfm"))) {
        // pcmanfm finds its running instance by display: one elsewhere would not answer.
        if (entry.arguments.contains(QLatin1String("--desktop")) &&
            ProcessTable::sharesSession(entry, false)) {
            const QString profile = ProcessTable::optionValue(
                entry.arguments, QStringLiteral("profile"), QStringLiteral("p"));
            return profile.isEmpty() ? QStringLiteral("default") : profile;
        }
    }
    return {};
}

QString shownPicture(const QString &profile)
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/pcmanfm/%1/desktop-items-0.conf").arg(profile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return LxdeDesktopBackground::wallpaperIn(file.readAll());
}
} // namespace

LxdeDesktopBackground::LxdeDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString pcmanfm)
    : m_runner(std::move(runner))
    , m_pcmanfm(std::move(pcmanfm))
    , m_layout(&RandrLayout::current)
{}

void LxdeDesktopBackground::setLayoutSource(std::function<RandrLayout()> source)
{
    m_layout = std::move(source);
}

QString LxdeDesktopBackground::wallpaperIn(const QByteArray &keyFile)
{
    // pcmanfm writes the path as it is, without the key file's escapes.
    for (const QByteArray &line : keyFile.split('\n')) {
        if (line.startsWith("wallpaper="))
            return QString::fromUtf8(line.mid(int(sizeof("wallpaper=")) - 1));
    }
    return {};
}

QFuture<DesktopOutcome> LxdeDesktopBackground::setPicture(const QString &filePath,
                                                          const QString &screenName)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    const QString profile = desktopProfile(*m_runner);
    if (profile.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(
            QStringLiteral("the LXDE desktop (pcmanfm --desktop) is not running")));

    // Desktop 0 is the first monitor in GTK's order; the primary may be another.
    const auto monitors = m_layout().monitorsInGtkOrder();
    if (monitors.size() > 1) {
        const auto primary =
            std::find_if(monitors.begin(), monitors.end(),
                         [&](const RandrLayout::Monitor &m) { return m.name == screenName; });
        if (primary == monitors.end() || primary != monitors.begin()) {
            const QString which =
                primary == monitors.end()
                    ? QStringLiteral("none of them is known as %1").arg(screenName)
                    : QStringLiteral("the primary monitor %1 is its desktop %2")
                          .arg(screenName)
                          .arg(primary - monitors.begin());
            return QtFuture::makeReadyFuture(DesktopOutcome::failure(
                QStringLiteral("the LXDE desktop can change its first monitor only, not the "
                               "primary one"),
                QStringLiteral("pcmanfm --set-wallpaper reaches its desktop 0 alone, monitor %1; "
                               "%2. Its desktop preferences can set the others.")
                    .arg(monitors.first().name, which)));
        }
    }

    const QString path = PictureFile::absolutePath(filePath);
    // Its settings file is line based: the rest of such a name would become a setting of its own.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(
            QStringLiteral("LXDE cannot show a picture whose file name holds a line break")));
    PendingOutcome outcome;
    m_runner
        ->run(m_pcmanfm,
              {QStringLiteral("--set-wallpaper=") + path, QStringLiteral("--wallpaper-mode=crop")})
        .then(m_context.get(), [this, path, profile, outcome](const ProcessResult &result) {
            if (!result.succeeded()) {
                outcome.fail(result.status == ProcessResult::Status::TimedOut
                                 ? QStringLiteral("the LXDE desktop did not answer in time")
                                 : QStringLiteral("the LXDE desktop refused the picture"));
                return;
            }
            ReadBackPoll::start(
                m_context.get(), [path, profile] { return shownPicture(profile) == path; },
                std::chrono::seconds(3),
                [outcome](bool kept) {
                    if (kept)
                        outcome.succeed();
                    else
                        outcome.fail(QStringLiteral("the LXDE desktop did not keep the picture"));
                });
        });
    return outcome.future();
}
