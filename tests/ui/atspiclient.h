#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a screen reader sees: a client of the AT-SPI registry on the session's accessibility bus.
class AtSpiClient
{
public:
    // One object of an application's accessible tree.
    struct Node
    {
        QString service;
        QString path;
    };

    // Connects to the accessibility bus the session bus names (at-spi-bus-launcher starts it).
    static std::optional<AtSpiClient> connect();

    // The application whose process has that pid, once it is registered.
    std::optional<Node> application(qint64 pid) const;
    QList<Node> children(const Node &node) const;
    QString name(const Node &node) const;
    QString roleName(const Node &node) const;
    // Whether the object is on screen (AT-SPI's "showing" state).
    bool isShowing(const Node &node) const;
    // Whether it takes input (AT-SPI's "enabled" state).
    bool isEnabled(const Node &node) const;
    // Every object below `root`, depth first, the root first.
    QList<Node> tree(const Node &root) const;
    // The first of the tree with that role and name (an empty name matches any).
    std::optional<Node> find(const Node &root, const QString &role, const QString &name = {}) const;
    // Runs the object's first action ("press" for a button).
    bool press(const Node &node) const;

private:
    explicit AtSpiClient(const QDBusConnection &bus);
    bool hasState(const Node &node, int bit) const;

    QDBusConnection m_bus;
};
