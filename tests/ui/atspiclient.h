// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMap>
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
    QString description(const Node &node) const;
    QString roleName(const Node &node) const;
    // AT-SPI's number for the role (ATSPI_ROLE_PASSWORD_TEXT is 40).
    uint role(const Node &node) const;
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
    // The names of its actions, in order ("toggle", "press", "SetFocus" ...).
    QStringList actionNames(const Node &node) const;
    // Runs the action with that name; false when it has none of that name or refused it.
    bool doAction(const Node &node, const QString &actionName) const;
    // Whether it is checked (AT-SPI's "checked" state).
    bool isChecked(const Node &node) const;
    // Whether it is sensitive (AT-SPI's "sensitive" state: it reacts to the user).
    bool isSensitive(const Node &node) const;
    // Whether it has the keyboard focus (AT-SPI's "focused" state).
    bool isFocused(const Node &node) const;
    // What its Text interface hands out: all of the text, and how many characters it says.
    QString text(const Node &node) const;
    int characterCount(const Node &node) const;
    // Its attributes ("class", "placeholder-text" ...).
    QMap<QString, QString> attributes(const Node &node) const;
    // Its parent in the tree.
    std::optional<Node> parent(const Node &node) const;

private:
    explicit AtSpiClient(const QDBusConnection &bus);
    bool hasState(const Node &node, int bit) const;

    QDBusConnection m_bus;
};
