// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

class ProcessRunner;

// COSMIC: its background service (cosmic-bg) watches its settings, RON files of one key each
// under cosmic/com.system76.CosmicBackground/v1 in the config folder, and records in the state
// folder what each output shows. The primary output gets an entry of its own ("output.NAME",
// listed in "backgrounds", with "same-on-all" off); the other outputs keep what they show.
class CosmicDesktopBackground final : public DesktopBackground
{
public:
    explicit CosmicDesktopBackground(std::shared_ptr<ProcessRunner> runner);

    QString name() const override { return QStringLiteral("COSMIC"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // The entry that shows `path` on `output`: `model` (an entry the user has) with its output
    // and source replaced and its scaling and the rest kept, or a new one when `model` is none.
    static QString entryFor(const QString &model, const QString &output, const QString &path);

    // How long the service may take to show the picture (tests shorten it).
    void setShowTime(std::chrono::milliseconds limit) { m_showTime = limit; }

private:
    std::shared_ptr<ProcessRunner> m_runner;
    std::chrono::milliseconds m_showTime{5000};
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
