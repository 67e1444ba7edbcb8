// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"
#include "platform/picturelink.h"

#include <QObject>

#include <memory>

class PendingOutcome;
class ProcessRunner;

// Hyprland with hyprpaper, driven through `hyprctl hyprpaper`. hyprpaper splits its arguments at
// commas and spaces, so it gets a link with a plain name.
class HyprlandDesktopBackground final : public DesktopBackground
{
public:
    HyprlandDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString hyprctl,
                              QString linkFolder = {});

    QString name() const override { return QStringLiteral("Hyprland"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

private:
    void setOn(const QString &monitor, const QString &link, const PendingOutcome &outcome);
    void preloadAndSet(const QString &monitor, const QString &link, const PendingOutcome &outcome);
    void confirm(const QString &monitor, const QString &link, const PendingOutcome &outcome);

    std::shared_ptr<ProcessRunner> m_runner;
    QString m_hyprctl;
    PictureLink m_link;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
