// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/desktopbackground.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class PendingOutcome;
class ProcessRunner;
class RandrLayout;

// XFCE keeps a picture per monitor and workspace in the xfconf channel "xfce4-desktop"; this
// sets every workspace of the primary monitor and leaves the others alone. xfdesktop draws it;
// without one running the outcome says the picture waits in the settings.
class XfceDesktopBackground final : public DesktopBackground
{
public:
    XfceDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString xfconfQuery);

    QString name() const override { return QStringLiteral("XFCE"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    struct Targets
    {
        QStringList properties; // last-image properties to write
        QString fallback;       // why every monitor gets it, when it does
    };

    // From the channel's property list, the primary screen's name, the RandR outputs that show
    // that screen, and the number of workspaces.
    static Targets targetProperties(const QStringList &existing, const QString &screenName,
                                    const QStringList &outputs, int workspaceCount);

    // Where the X server's layout comes from (tests hand in one of their own).
    void setLayoutSource(std::function<RandrLayout()> source);

private:
    void withWorkspaceCount(const QStringList &existing, const QString &path,
                            const QString &screenName, const PendingOutcome &outcome);
    void writeFrom(const QStringList &properties, int index, const QString &path,
                   const QString &fallback, const PendingOutcome &outcome);
    void readBack(const QStringList &properties, int index, const QString &path,
                  const QString &fallback, const PendingOutcome &outcome);

    std::shared_ptr<ProcessRunner> m_runner;
    QString m_xfconfQuery;
    std::function<RandrLayout()> m_layout;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
