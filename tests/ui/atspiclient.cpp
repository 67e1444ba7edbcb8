// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "atspiclient.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {
const QString accessibleInterface = u"org.a11y.atspi.Accessible"_s;
constexpr int callTimeout = 15000;

// AT-SPI's "(so)": a bus name and an object path.
struct Reference
{
    QString service;
    QDBusObjectPath path;
};

const QDBusArgument &operator>>(const QDBusArgument &argument, Reference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const Reference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}
} // namespace

Q_DECLARE_METATYPE(Reference)

AtSpiClient::AtSpiClient(const QDBusConnection &bus)
    : m_bus(bus)
{
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

std::optional<AtSpiClient> AtSpiClient::connect()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                      u"org.a11y.Bus"_s, u"GetAddress"_s);
    const QDBusReply<QString> address =
        QDBusConnection::sessionBus().call(ask, QDBus::Block, callTimeout);
    if (!address.isValid())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), u"velmorra-a11y-test"_s);
    if (!bus.isConnected())
        return std::nullopt;
    return AtSpiClient(bus);
}

std::optional<AtSpiClient::Node> AtSpiClient::application(qint64 pid) const
{
    const Node desktop{u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s};
    for (const Node &app : children(desktop)) {
        const QDBusReply<uint> owner = m_bus.interface()->servicePid(app.service);
        if (owner.isValid() && owner.value() == pid)
            return app;
    }
    return std::nullopt;
}

QList<AtSpiClient::Node> AtSpiClient::children(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface,
                                                       u"GetChildren"_s);
    const QDBusReply<QList<Reference>> reply = m_bus.call(call, QDBus::Block, callTimeout);
    QList<Node> out;
    if (!reply.isValid())
        return out;
    for (const Reference &child : reply.value())
        out.append({child.service, child.path.path()});
    return out;
}

QString AtSpiClient::name(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << accessibleInterface << u"Name"_s;
    const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

QString AtSpiClient::description(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << accessibleInterface << u"Description"_s;
    const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value().variant().toString() : QString();
}

std::optional<AtSpiClient::Node> AtSpiClient::parent(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << accessibleInterface << u"Parent"_s;
    const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::Block, callTimeout);
    if (!reply.isValid())
        return std::nullopt;
    Reference reference;
    qvariant_cast<QDBusArgument>(reply.value().variant()) >> reference;
    return Node{reference.service, reference.path.path()};
}

QString AtSpiClient::roleName(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface,
                                                       u"GetRoleName"_s);
    const QDBusReply<QString> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value() : QString();
}

uint AtSpiClient::role(const Node &node) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface, u"GetRole"_s);
    const QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value() : 0;
}

bool AtSpiClient::hasState(const Node &node, int bit) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface, u"GetState"_s);
    const QDBusReply<QList<uint>> reply = m_bus.call(call, QDBus::Block, callTimeout);
    if (!reply.isValid() || reply.value().size() <= bit / 32)
        return false;
    return reply.value().at(bit / 32) & (1u << (bit % 32));
}

bool AtSpiClient::isShowing(const Node &node) const
{
    return hasState(node, 25); // ATSPI_STATE_SHOWING
}

bool AtSpiClient::isEnabled(const Node &node) const
{
    return hasState(node, 8); // ATSPI_STATE_ENABLED
}

bool AtSpiClient::isChecked(const Node &node) const
{
    return hasState(node, 4); // ATSPI_STATE_CHECKED
}

bool AtSpiClient::isSensitive(const Node &node) const
{
    return hasState(node, 24); // ATSPI_STATE_SENSITIVE
}

bool AtSpiClient::isFocused(const Node &node) const
{
    return hasState(node, 12); // ATSPI_STATE_FOCUSED
}

QString AtSpiClient::text(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path,
                                                       u"org.a11y.atspi.Text"_s, u"GetText"_s);
    call << 0 << -1;
    const QDBusReply<QString> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value() : QString();
}

int AtSpiClient::characterCount(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << u"org.a11y.atspi.Text"_s << u"CharacterCount"_s;
    const QDBusReply<QDBusVariant> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value().variant().toInt() : -1;
}

QMap<QString, QString> AtSpiClient::attributes(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, accessibleInterface,
                                                       u"GetAttributes"_s);
    const QDBusReply<QMap<QString, QString>> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() ? reply.value() : QMap<QString, QString>();
}

QList<AtSpiClient::Node> AtSpiClient::tree(const Node &root) const
{
    QList<Node> out{root};
    for (const Node &child : children(root))
        out.append(tree(child));
    return out;
}

std::optional<AtSpiClient::Node> AtSpiClient::find(const Node &root, const QString &role,
                                                   const QString &wanted) const
{
    for (const Node &node : tree(root)) {
        if (roleName(node) == role && (wanted.isEmpty() || name(node) == wanted))
            return node;
    }
    return std::nullopt;
}

bool AtSpiClient::press(const Node &node) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path,
                                                       u"org.a11y.atspi.Action"_s, u"DoAction"_s);
    call << 0;
    const QDBusReply<bool> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() && reply.value();
}

QStringList AtSpiClient::actionNames(const Node &node) const
{
    QStringList names;
    QDBusMessage count = QDBusMessage::createMethodCall(
        node.service, node.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    count << u"org.a11y.atspi.Action"_s << u"NActions"_s;
    const QDBusReply<QDBusVariant> n = m_bus.call(count, QDBus::Block, callTimeout);
    if (!n.isValid())
        return names;
    for (int i = 0; i < n.value().variant().toInt(); ++i) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            node.service, node.path, u"org.a11y.atspi.Action"_s, u"GetName"_s);
        call << i;
        const QDBusReply<QString> reply = m_bus.call(call, QDBus::Block, callTimeout);
        names.append(reply.isValid() ? reply.value() : QString());
    }
    return names;
}

bool AtSpiClient::doAction(const Node &node, const QString &actionName) const
{
    const int index = int(actionNames(node).indexOf(actionName));
    if (index < 0)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path,
                                                       u"org.a11y.atspi.Action"_s, u"DoAction"_s);
    call << index;
    const QDBusReply<bool> reply = m_bus.call(call, QDBus::Block, callTimeout);
    return reply.isValid() && reply.value();
}
