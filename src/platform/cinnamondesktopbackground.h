// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"
#include "platform/gsettingswriter.h"

class ProcessRunner;

// Cinnamon keeps one picture for all monitors (no dark-mode variant).
class CinnamonDesktopBackground final : public DesktopBackground
{
public:
    CinnamonDesktopBackground(std::shared_ptr<ProcessRunner> runner, const QString &gsettings);

    QString name() const override { return QStringLiteral("Cinnamon"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

private:
    GSettingsWriter m_writer;
};
