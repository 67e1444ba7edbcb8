// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QObject>

#include <chrono>
#include <memory>

class PendingOutcome;
class ProcessRunner;

// Other wlroots compositors (river, wayfire, labwc, niri, ...), which have no picture setting of
// their own: swww when its daemon runs, else a swaybg of our own on the primary output, which
// takes over the command lines of the swaybg already painting that output. No protocol they
// share says which output has the focus, so the primary is the screen Qt names: the first
// output the compositor announced. The outcome's detail says so.
class WlrootsDesktopBackground final : public DesktopBackground
{
public:
    // Either tool may be empty (not installed), not both.
    WlrootsDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString swww, QString swaybg);
    ~WlrootsDesktopBackground() override;

    QString name() const override { return QStringLiteral("wlroots"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // How long a new swaybg must stay up before it counts as showing the picture.
    void setSwaybgSettleTime(std::chrono::milliseconds time) { m_settleTime = time; }

private:
    void setWithSwww(const QString &path, const QString &screenName, const PendingOutcome &outcome);
    void setWithSwaybg(const QString &path, const QString &screenName,
                       const PendingOutcome &outcome);

    std::shared_ptr<ProcessRunner> m_runner;
    QString m_swww;
    QString m_swaybg;
    std::chrono::milliseconds m_settleTime{700};
    qint64 m_lastSwaybg = 0;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
