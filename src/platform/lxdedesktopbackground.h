// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QObject>

#include <functional>
#include <memory>

class ProcessRunner;
class RandrLayout;

// LXDE's desktop is pcmanfm, one desktop per monitor, numbered as GTK numbers monitors. Its
// --set-wallpaper reaches desktop 0 alone, so the primary monitor can be set only when it is
// that one. Asked to set a picture with no desktop running, pcmanfm turns into the desktop
// itself and never exits, so it is only called while a desktop instance of this session runs.
class LxdeDesktopBackground final : public DesktopBackground
{
public:
    LxdeDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString pcmanfm);

    QString name() const override { return QStringLiteral("LXDE"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // The `wallpaper` value of a pcmanfm desktop-items file, or empty.
    static QString wallpaperIn(const QByteArray &keyFile);

    // Where the X server's layout comes from (tests hand in one of their own).
    void setLayoutSource(std::function<RandrLayout()> source);

private:
    std::shared_ptr<ProcessRunner> m_runner;
    QString m_pcmanfm;
    std::function<RandrLayout()> m_layout;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
