// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

// A notification server for tests: the org.freedesktop.Notifications a desktop runs. It records
// every notification it is sent and can play the user clicking one.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit NotificationServer(QObject *parent = nullptr);
    ~NotificationServer() override;
    // Registers the service on the session bus, answered from a thread of its own so that
    // blocking calls from this process's main thread still get a reply; false when that fails.
    bool start();
    // Leaves the bus, as a server that was never there.
    void stop();

    // What GetCapabilities answers; "actions" and "body" unless set.
    void setCapabilities(const QStringList &capabilities);
    QList<Notification> notifications() const;
    // Waits, with the event loop running, until `count` notifications came in all.
    bool waitForNotifications(int count, int timeoutMs = 15000) const;
    // The user clicks the notification: the activation token first, when given, then the action,
    // then the notification closes, as servers do.
    void invokeAction(uint id, const QString &action, const QString &activationToken = {});

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    QStringList GetCapabilities() const;
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion) const;
    void CloseNotification(uint id);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);
    void ActivationToken(uint id, const QString &activationToken);

private:
    QThread *m_thread = nullptr;
    bool m_registered = false;
    mutable QMutex m_mutex;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    QList<Notification> m_notifications;
    uint m_nextId = 1;
};
