// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QObject>

#include <memory>

class ProcessRunner;

// LXQt's desktop is pcmanfm-qt; it keeps one picture for all monitors, spread across them, and
// the outcome's detail says so. The tool answers success even when no desktop is running, so a
// running desktop is required and its settings read back.
class LxqtDesktopBackground final : public DesktopBackground
{
public:
    LxqtDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString pcmanfmQt);

    QString name() const override { return QStringLiteral("LXQt"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

private:
    std::shared_ptr<ProcessRunner> m_runner;
    QString m_pcmanfmQt;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
