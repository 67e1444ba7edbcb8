#pragma once

#include "platform/desktopbackground.h"

#include <QObject>
#include <QStringList>

#include <memory>

class PendingOutcome;
class ProcessRunner;

// XFCE keeps a picture per monitor and workspace in the xfconf channel "xfce4-desktop"; this
// sets every workspace of the primary monitor and leaves the others alone.
class XfceDesktopBackground final : public DesktopBackground
{
public:
    XfceDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString xfconfQuery);

    QString name() const override { return QStringLiteral("XFCE"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // The last-image properties to write, from the channel's property list, the primary
    // output's name and the number of workspaces.
    static QStringList targetProperties(const QStringList &existing, const QString &screenName,
                                        int workspaceCount);

private:
    void withWorkspaceCount(const QStringList &existing, const QString &path,
                            const QString &screenName, const PendingOutcome &outcome);
    void writeFrom(const QStringList &properties, int index, const QString &path,
                   const PendingOutcome &outcome);
    void readBack(const QStringList &properties, int index, const QString &path,
                  const PendingOutcome &outcome);

    std::shared_ptr<ProcessRunner> m_runner;
    QString m_xfconfQuery;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
