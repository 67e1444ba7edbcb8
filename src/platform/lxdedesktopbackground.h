#pragma once

#include "platform/desktopbackground.h"

#include <QObject>

#include <memory>

class ProcessRunner;

// LXDE's desktop is pcmanfm. Asked to set a picture with no desktop running, pcmanfm turns into
// the desktop itself and never exits, so it is only called while a desktop instance runs.
class LxdeDesktopBackground final : public DesktopBackground
{
public:
    LxdeDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString pcmanfm);

    QString name() const override { return QStringLiteral("LXDE"); }
    QFuture<DesktopOutcome> setPicture(const QString &filePath, const QString &screenName) override;

    // The `wallpaper` value of a pcmanfm desktop-items file, or empty.
    static QString wallpaperIn(const QByteArray &keyFile);

private:
    std::shared_ptr<ProcessRunner> m_runner;
    QString m_pcmanfm;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
