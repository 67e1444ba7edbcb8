// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "notificationserver.h"

#include <QTest>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString connectionName = QStringLiteral("notifications");
constexpr uint closedByCall = 3;
constexpr uint dismissedByUser = 2;
} // namespace

NotificationServer::NotificationServer(QObject *parent)
    : QObject(parent)
{}

NotificationServer::~NotificationServer()
{
    if (!m_thread)
        return;
    stop();
    // The object lives in the thread; it comes back to be destroyed here.
    QThread *home = QThread::currentThread();
    QMetaObject::invokeMethod(
        this, [this, home] { moveToThread(home); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool NotificationServer::start()
{
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->start();
        // Only parentless objects can move.
        setParent(nullptr);
        moveToThread(m_thread);
    }
    bool ok = false;
    QMetaObject::invokeMethod(
        this,
        [this, &ok] {
            QDBusConnection bus =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
            ok = bus.registerObject(path, this,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllSignals) &&
                 bus.registerService(service);
            m_registered = ok;
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

void NotificationServer::stop()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_registered)
                return;
            QDBusConnection bus(connectionName);
            bus.unregisterService(service);
            bus.unregisterObject(path);
            QDBusConnection::disconnectFromBus(connectionName);
            m_registered = false;
        },
        Qt::BlockingQueuedConnection);
}

void NotificationServer::setCapabilities(const QStringList &capabilities)
{
    QMutexLocker lock(&m_mutex);
    m_capabilities = capabilities;
}

QList<NotificationServer::Notification> NotificationServer::notifications() const
{
    QMutexLocker lock(&m_mutex);
    return m_notifications;
}

bool NotificationServer::waitForNotifications(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return notifications().size() >= count; }, timeoutMs);
}

void NotificationServer::invokeAction(uint id, const QString &action,
                                      const QString &activationToken)
{
    // Emitted where the connection lives.
    QMetaObject::invokeMethod(
        this,
        [=, this] {
            if (!activationToken.isEmpty())
                emit ActivationToken(id, activationToken);
            emit ActionInvoked(id, action);
            emit NotificationClosed(id, dismissedByUser);
        },
        Qt::BlockingQueuedConnection);
}

uint NotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                const QString &summary, const QString &body,
                                const QStringList &actions, const QVariantMap &hints,
                                int expireTimeout)
{
    QMutexLocker lock(&m_mutex);
    const uint id = replacesId != 0 ? replacesId : m_nextId++;
    m_notifications.append(
        {id, appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    return id;
}

QStringList NotificationServer::GetCapabilities() const
{
    QMutexLocker lock(&m_mutex);
    return m_capabilities;
}

QString NotificationServer::GetServerInformation(QString &vendor, QString &version,
                                                 QString &protocolVersion) const
{
    vendor = QStringLiteral("Velmorra tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("test notification server");
}

void NotificationServer::CloseNotification(uint id)
{
    emit NotificationClosed(id, closedByCall);
}
