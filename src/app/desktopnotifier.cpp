// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QString service = u"org.freedesktop.Notifications"_s;
const QString path = u"/org/freedesktop/Notifications"_s;
const QString interface = u"org.freedesktop.Notifications"_s;
const QString defaultAction = u"default"_s;
const QString offeredAction = u"offered"_s;
constexpr int callTimeoutMs = 10000;

// Calls the server without waiting; `done` gets the reply, or nothing when the call failed.
template<typename T, typename Done>
void call(QObject *context, const QDBusMessage &message, Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(std::optional<T>());
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, callTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         const QDBusPendingReply<T> reply = *finished;
                         done(reply.isError() ? std::optional<T>()
                                              : std::optional<T>(reply.value()));
                     });
}
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(service, path, interface, u"ActionInvoked"_s, this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, path, interface, u"ActivationToken"_s, this,
                SLOT(onActivationToken(uint, QString)));
    bus.connect(service, path, interface, u"NotificationClosed"_s, this,
                SLOT(onClosed(uint, uint)));
}

QString DesktopNotifier::body(const QString &text, const QString &detail, bool serverReadsMarkup)
{
    const QString plain = detail.isEmpty() ? text : text + u'\n' + detail;
    // A service's own words could otherwise turn into links or pictures fetched from anywhere.
    return serverReadsMarkup ? plain.toHtmlEscaped() : plain;
}

void DesktopNotifier::notify(const QString &summary, const QString &text, const QString &detail,
                             const QString &actionLabel, const std::function<void(bool)> &delivered)
{
    // Asked each time: the server may have been replaced since.
    call<QStringList>(
        this, QDBusMessage::createMethodCall(service, path, interface, u"GetCapabilities"_s),
        [=, this](const std::optional<QStringList> &capabilities) {
            if (!capabilities) {
                if (delivered)
                    delivered(false);
                return;
            }
            send(summary, text, detail, actionLabel, capabilities->contains(u"body-markup"_s),
                 delivered);
        });
}

void DesktopNotifier::send(const QString &summary, const QString &text, const QString &detail,
                           const QString &actionLabel, bool markup,
                           const std::function<void(bool)> &delivered)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, u"Notify"_s);
    const QVariantMap hints{{u"desktop-entry"_s, QStringLiteral(VELMORRA_APP_ID)},
                            {u"urgency"_s, QVariant::fromValue(uchar(1))}};
    QStringList actions{defaultAction, u"Open Velmorra"_s};
    if (!actionLabel.isEmpty())
        actions << offeredAction << actionLabel;
    message << u"Velmorra"_s << m_lastId << QStringLiteral(VELMORRA_APP_ID) << summary
            << body(text, detail, markup) << actions << hints << -1;
    call<uint>(this, message, [this, delivered](const std::optional<uint> &id) {
        if (id) {
            m_lastId = *id;
            m_shown.insert(*id);
        }
        if (delivered)
            delivered(id.has_value());
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    if (!m_shown.contains(id))
        return;
    if (action == defaultAction)
        emit activated(m_tokens.take(id));
    else if (action == offeredAction)
        emit actionInvoked();
}

void DesktopNotifier::onActivationToken(uint id, const QString &token)
{
    if (m_shown.contains(id))
        m_tokens.insert(id, token);
}

void DesktopNotifier::onClosed(uint id, uint)
{
    m_shown.remove(id);
    m_tokens.remove(id);
    if (id == m_lastId)
        m_lastId = 0;
}
