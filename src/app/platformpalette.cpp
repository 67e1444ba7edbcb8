// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/platformpalette.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QProcess>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {
const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString portalSettings = u"org.freedesktop.portal.Settings"_s;
const QString appearance = u"org.freedesktop.appearance"_s;
const QString colorScheme = u"color-scheme"_s;

// The portal wraps its values in variants, older versions twice.
QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// 1 is "prefer dark"; 0 (no preference) and 2 (prefer light) are light.
bool isPreferDark(const QVariant &value)
{
    return unwrap(value).toUInt() == 1;
}
} // namespace

PlatformPalette::PlatformPalette(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

void PlatformPalette::watchDesktopPreference()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        readGSettings();
        return;
    }
    bus.connect(portalService, portalPath, portalSettings, u"SettingChanged"_s, this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, u"Read"_s);
    read << appearance << colorScheme;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // No portal, or one without the setting: GSettings may still know.
        if (reply.isError()) {
            readGSettings();
            return;
        }
        setPrefersDark(isPreferDark(QVariant::fromValue(reply.value())));
    });
}

void PlatformPalette::portalSettingChanged(const QString &group, const QString &key,
                                           const QDBusVariant &value)
{
    if (group == appearance && key == colorScheme)
        setPrefersDark(isPreferDark(value.variant()));
}

void PlatformPalette::readGSettings()
{
    auto *gsettings = new QProcess(this);
    connect(gsettings, &QProcess::finished, this, [this, gsettings] {
        gsettings->deleteLater();
        const QByteArray answer = gsettings->readAllStandardOutput().trimmed();
        setPrefersDark(answer == "'prefer-dark'");
    });
    connect(gsettings, &QProcess::errorOccurred, this, [this, gsettings](QProcess::ProcessError) {
        gsettings->deleteLater();
        emit preferenceRead();
    });
    gsettings->start(u"gsettings"_s,
                     {u"get"_s, u"org.gnome.desktop.interface"_s, u"color-scheme"_s});
}

void PlatformPalette::setPrefersDark(bool dark)
{
    m_prefersDark = dark;
    if (dark && !m_overridden && !isDark(QGuiApplication::palette())) {
        // The tray menu's widgets take it too.
        m_overridden = true;
        QGuiApplication::setPalette(darkPalette());
    } else if (!dark && m_overridden) {
        m_overridden = false;
        // Back to what the platform theme gives.
        QGuiApplication::setPalette(QPalette());
    }
    emit preferenceRead();
}

void PlatformPalette::follow(QQuickWindow *window)
{
    m_windows.removeAll(nullptr);
    m_windows.append(window);
    applyTo(window, QGuiApplication::palette());
}

bool PlatformPalette::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        for (const QPointer<QQuickWindow> &window : std::as_const(m_windows)) {
            if (window)
                applyTo(window, QGuiApplication::palette());
        }
    }
    return QObject::eventFilter(watched, event);
}

bool PlatformPalette::isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

void PlatformPalette::applyTo(QQuickWindow *window, const QPalette &palette)
{
    // The window's QML palette, colour group by colour group, role by role (public properties:
    // "active.window", "disabled.buttonText", ...).
    auto *quickPalette = window->property("palette").value<QObject *>();
    if (!quickPalette)
        return;
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const std::pair<QPalette::ColorGroup, const char *> groups[] = {
        {QPalette::Active, "active"},
        {QPalette::Inactive, "inactive"},
        {QPalette::Disabled, "disabled"}};
    for (const auto &[group, groupName] : groups) {
        auto *colors = quickPalette->property(groupName).value<QObject *>();
        if (!colors)
            continue;
        for (int i = 0; i < roles.keyCount(); ++i) {
            QByteArray name = roles.key(i);
            name[0] = char(QChar::toLower(name[0]));
            if (colors->metaObject()->indexOfProperty(name.constData()) < 0)
                continue;
            colors->setProperty(name.constData(),
                                palette.color(group, QPalette::ColorRole(roles.value(i))));
        }
    }
}

QPalette PlatformPalette::darkPalette()
{
    // The tones of GNOME's dark style.
    const QColor window(0x24, 0x24, 0x24), base(0x1e, 0x1e, 0x1e), button(0x30, 0x30, 0x30);
    const QColor text(0xee, 0xee, 0xee), dimmed(0x80, 0x80, 0x80), accent(0x35, 0x84, 0xe4);
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x78, 0xae, 0xed));
    p.setColor(QPalette::LinkVisited, QColor(0xc0, 0x61, 0xcb));
    p.setColor(QPalette::ToolTipBase, QColor(0x38, 0x38, 0x38));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Light, button.lighter(150));
    p.setColor(QPalette::Midlight, button.lighter(125));
    p.setColor(QPalette::Mid, button.darker(130));
    p.setColor(QPalette::Dark, button.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return p;
}
