// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFuture>
#include <QString>

// What became of one attempt to set the desktop picture. `description` says in plain words why
// it failed, short enough for a status line; the engine shows it behind "Failed: ". `detail`,
// when there is one, says more beneath it: everything that was looked for, or that a desktop
// which cannot tell its monitors apart got the picture on every monitor.
struct DesktopOutcome
{
    bool ok = false;
    QString description;
    QString detail;

    static DesktopOutcome success(const QString &detail = {}) { return {true, {}, detail}; }
    static DesktopOutcome failure(const QString &description, const QString &detail = {})
    {
        return {false, description, detail};
    }
};

// Sets the desktop picture on one kind of desktop.
class DesktopBackground
{
public:
    virtual ~DesktopBackground() = default;

    virtual QString name() const = 0;

    // Makes `filePath` the picture of the screen named `screenName` (the primary screen), or the
    // desktop's one picture where it keeps one for all screens. Call on the main thread; the
    // future finishes there, after a bounded time, and the call itself never waits for long.
    virtual QFuture<DesktopOutcome> setPicture(const QString &filePath,
                                               const QString &screenName) = 0;
};
