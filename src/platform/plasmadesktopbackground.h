#pragma once

#include "platform/desktopbackground.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class PendingOutcome;

// KDE Plasma 5 and 6: the primary screen's desktop (screen 0) gets the picture through
// plasmashell's scripting interface; other screens keep theirs.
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
    void evaluate(const QString &script,
                  std::function<void(const QString &output, const QString &error)> done);

    QDBusConnection m_bus;
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};
