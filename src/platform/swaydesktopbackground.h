// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"
#include "platform/picturelink.h"

#include <QJsonArray>
#include <QObject>

#include <memory>

class ProcessRunner;

// sway: `swaymsg output NAME bg ...` on the focused output, which stands for the primary there:
// sway has no primary output, and Qt just counts the first one it announced as primary. sway
// expands the path like a shell word, so it gets a link with a plain name instead of the file's
// own path.
class SwayDesktopBackground final : public DesktopBackground
{
public:
    SwayDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString swaymsg,
                          QString linkFolder = {});

    QString name() const override { return QStringLiteral("sway"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // From `swaymsg -t get_outputs` (or the same shape): `screenName` if it has it, else the
    // focused output, else the first active one; empty if none.
    static QString chooseOutput(const QJsonArray &outputs, const QString &screenName);

private:
    std::shared_ptr<ProcessRunner> m_runner;
    QString m_swaymsg;
    PictureLink m_link;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
