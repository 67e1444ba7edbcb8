// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class PendingOutcome;

// KDE Plasma 5 and 6: the primary screen's desktop (screen 0 since 5.27) gets the picture
// through plasmashell's scripting interface, which Plasma 6 keeps as it was (org.kde.plasmashell,
// /PlasmaShell, evaluateScript, the same desktop objects, run by Qt 6's QJSEngine); other
// screens keep theirs. No configuration file is written, so kwriteconfig5/6 play no part.
class PlasmaDesktopBackground final : public DesktopBackground
{
public:
    explicit PlasmaDesktopBackground(QDBusConnection bus = QDBusConnection::sessionBus());

    QString name() const override { return QStringLiteral("KDE Plasma"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // The scripts sent to plasmashell; `imageUrl` goes in as a JSON string literal.
    static QString setScript(const QString &imageUrl);
    static QString readScript();

private:
    // `error` is a short description, `detail` Plasma's own words, when the call failed.
    void
    evaluate(const QString &script,
             std::function<void(const QString &output, const QString &error, const QString &detail)>
                 done);

    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
