// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"
#include "platform/gsettingswriter.h"

class ProcessRunner;

// MATE keeps one picture for all monitors, as a plain path rather than a URI. caja draws it;
// without one running the outcome says the picture waits in the settings.
class MateDesktopBackground final : public DesktopBackground
{
public:
    MateDesktopBackground(std::shared_ptr<ProcessRunner> runner, const QString &gsettings);

    QString name() const override { return QStringLiteral("MATE"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

private:
    std::shared_ptr<ProcessRunner> m_runner;
    GSettingsWriter m_writer;
};
