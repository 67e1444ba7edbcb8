// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class PendingOutcome;
class ProcessRunner;
class RandrLayout;

// Plain X11 window managers: the root window's picture, painted by a setter tool. xwallpaper
// (per RandR output) and nitrogen (per Xinerama head, the primary first) change the primary
// monitor alone. hsetroot cannot pick a monitor and lets one monitor's copy spill over the next,
// so with several monitors it gets the whole screen ready made: the current picture with the new
// one on the primary. feh paints every monitor, since it blanks the heads it is not asked to
// paint.
class X11DesktopBackground final : public DesktopBackground
{
public:
    enum class Tool { Xwallpaper, Feh, Nitrogen, Hsetroot };

    X11DesktopBackground(std::shared_ptr<ProcessRunner> runner, Tool tool, QString program);

    QString name() const override;
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // `outputs`: the RandR outputs xwallpaper paints; none, every output.
    static QStringList arguments(Tool tool, const QString &path, const QStringList &outputs = {});
    // In the order they are preferred.
    static QStringList toolNames();

    // Where the X server's layout comes from (tests hand in one of their own).
    void setLayoutSource(std::function<RandrLayout()> source);

private:
    void run(const QString &path, const QStringList &outputs, const QString &fallback,
             const PendingOutcome &outcome);
    // `kept` lives until hsetroot has ended: the file it reads.
    void runHsetroot(const QStringList &arguments, const std::shared_ptr<void> &kept,
                     const QString &fallback, const PendingOutcome &outcome);
    void setWithHsetroot(const QString &path, const QString &screenName,
                         const PendingOutcome &outcome);

    std::shared_ptr<ProcessRunner> m_runner;
    Tool m_tool;
    QString m_program;
    std::function<RandrLayout()> m_layout;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
