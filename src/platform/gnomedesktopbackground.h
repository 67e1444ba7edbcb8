// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"
#include "platform/gsettingswriter.h"

class ProcessRunner;

// GNOME, Unity, Budgie and Pantheon keep one picture for all monitors, with a second one for dark
// mode.
class GnomeDesktopBackground final : public DesktopBackground
{
public:
    GnomeDesktopBackground(std::shared_ptr<ProcessRunner> runner, const QString &gsettings);

    QString name() const override { return QStringLiteral("GNOME"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

private:
    GSettingsWriter m_writer;
};
