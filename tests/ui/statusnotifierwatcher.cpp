// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "statusnotifierwatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Waits for a reply while the event loop runs, so the menu can answer from this process. The app
// answering may be a sanitizer build on a machine whose every core is busy.
QDBusMessage callAndWait(const QDBusMessage &call)
{
    constexpr int timeoutMs = 30000;
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, timeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs + 1000, &loop, &QEventLoop::quit);
    if (!pending.isFinished())
        loop.exec();
    return pending.reply();
}
} // namespace

StatusNotifierWatcher::StatusNotifierWatcher(QObject *parent)
    : QObject(parent)
{}

StatusNotifierWatcher::~StatusNotifierWatcher()
{
    if (!m_thread)
        return;
    // The connection lives in the thread: it lets go of this object there, and the object comes
    // back to be destroyed here.
    QThread *home = QThread::currentThread();
    QMetaObject::invokeMethod(
        this,
        [this, home] {
            QDBusConnection bus(QStringLiteral("watcher"));
            bus.unregisterService(watcherService);
            bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
            QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
            moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool StatusNotifierWatcher::start()
{
    m_thread = new QThread;
    m_thread->start();
    bool ok = false;
    // The object and its connection live in the thread; only parentless objects can move.
    setParent(nullptr);
    moveToThread(m_thread);
    QMetaObject::invokeMethod(
        this,
        [this, &ok] {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                QStringLiteral("watcher"));
            ok = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllSignals |
                                        QDBusConnection::ExportAllProperties) &&
                 bus.registerService(watcherService);
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

QStringList StatusNotifierWatcher::registeredItems() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    {
        QMutexLocker lock(&m_mutex);
        m_items.append(service);
    }
    emit StatusNotifierItemRegistered(service);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}

DBusMenuItem DBusMenuItem::parse(const QDBusArgument &argument)
{
    DBusMenuItem item;
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.append(parse(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return item;
}

DBusMenuClient::DBusMenuClient(const QString &service)
    : m_service(service)
    , m_menuPath(qvariant_cast<QDBusObjectPath>(itemProperty(QStringLiteral("Menu"))).path())
{}

QVariant DBusMenuClient::itemProperty(const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        m_service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), name});
    const QDBusMessage reply = callAndWait(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

QStringList DBusMenuClient::toolTip() const
{
    const QVariant value = itemProperty(QStringLiteral("ToolTip"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    // (sa(iiay)ss): icon name, icon pixmaps, title, text.
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(value);
    QString iconName;
    QString title;
    QString text;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    return {title, text};
}

std::optional<QList<DBusMenuItem>> DBusMenuClient::entries() const
{
    if (m_menuPath.isEmpty())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_menuPath,
                                                       QStringLiteral("com.canonical.dbusmenu"),
                                                       QStringLiteral("GetLayout"));
    call.setArguments({0, -1, QStringList()});
    const QDBusMessage reply = callAndWait(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return std::nullopt;
    // What a panel shows: hidden entries are left out.
    QList<DBusMenuItem> shown =
        DBusMenuItem::parse(qvariant_cast<QDBusArgument>(reply.arguments().at(1))).children;
    shown.removeIf([](const DBusMenuItem &item) {
        return item.properties.value(QStringLiteral("visible"), true).toBool() == false;
    });
    return shown;
}

DBusMenuItem DBusMenuClient::entry(const QString &label) const
{
    const auto all = entries();
    for (const DBusMenuItem &item : all.value_or(QList<DBusMenuItem>())) {
        if (item.label() == label)
            return item;
    }
    // Not there is not shown.
    DBusMenuItem none;
    none.properties.insert(QStringLiteral("visible"), false);
    return none;
}

QString DBusMenuClient::firstLabel() const
{
    const auto all = entries();
    return all && !all->isEmpty() ? all->first().label() : QString();
}

bool DBusMenuClient::click(int id) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_service, m_menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
    call.setArguments({id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                       uint(QDateTime::currentSecsSinceEpoch())});
    return callAndWait(call).type() == QDBusMessage::ReplyMessage;
}
