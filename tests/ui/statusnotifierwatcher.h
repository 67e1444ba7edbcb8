// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <optional>

// A tray host for tests: the org.kde.StatusNotifierWatcher a desktop panel would run. Qt exports
// its tray icon and menu to it over D-Bus once it is on the bus.
class StatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierWatcher(QObject *parent = nullptr);
    ~StatusNotifierWatcher() override;
    // Registers the service on the session bus, answered from a thread of its own so that
    // blocking calls from this process's main thread still get a reply; false when that fails.
    bool start();

    QStringList registeredItems() const;
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QThread *m_thread = nullptr;
    mutable QMutex m_mutex;
    QStringList m_items;
};

// One entry of a com.canonical.dbusmenu layout.
struct DBusMenuItem
{
    int id = -1;
    QVariantMap properties;
    QList<DBusMenuItem> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool isSeparator() const
    {
        return properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
    }
    bool isEnabled() const { return properties.value(QStringLiteral("enabled"), true).toBool(); }
    bool isVisible() const { return properties.value(QStringLiteral("visible"), true).toBool(); }
    bool isChecked() const { return properties.value(QStringLiteral("toggle-state")).toInt() == 1; }

    static DBusMenuItem parse(const QDBusArgument &argument);
};

// Talks to one exported tray menu, the way a panel does, without blocking the event loop (the
// menu may live in this very process).
class DBusMenuClient
{
public:
    explicit DBusMenuClient(const QString &service);

    // The top-level entries, or nothing when the call failed.
    std::optional<QList<DBusMenuItem>> entries() const;
    bool click(int id) const;
    // The entry with that label; an empty item (id -1) when there is none.
    DBusMenuItem entry(const QString &label) const;
    // The first entry's label; empty when the menu cannot be read.
    QString firstLabel() const;
    // A property of the tray item itself ("IconName", "Id", ...); invalid when unreadable.
    QVariant itemProperty(const QString &name) const;
    // The item's tooltip as a panel reads it: its title and its text; empty when unreadable.
    QStringList toolTip() const;

private:
    QString m_service;
    QString m_menuPath;
};
