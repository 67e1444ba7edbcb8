// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>

class QDBusVariant;
class QQuickWindow;

// The desktop's colours for the app's windows. Qt Quick's Fusion style keeps its own light
// palette, so each window is handed the application's palette (which the platform theme sets:
// KDE's colour scheme, for one) and follows its changes. Where Qt's theme does not carry the
// desktop's dark preference (GNOME and other GTK desktops), it is read from the desktop portal's
// appearance setting, else from GSettings, and a dark palette stands in for the light one.
class PlatformPalette : public QObject
{
    Q_OBJECT

public:
    explicit PlatformPalette(QObject *parent = nullptr);

    // Asks the desktop once, then follows the portal's announcements of a change.
    void watchDesktopPreference();
    void follow(QQuickWindow *window);
    bool prefersDark() const { return m_prefersDark; }

    static QPalette darkPalette();
    static bool isDark(const QPalette &palette);
    static void applyTo(QQuickWindow *window, const QPalette &palette);

signals:
    // The desktop's preference is known, or changed.
    void preferenceRead();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readGSettings();
    void setPrefersDark(bool dark);

    QList<QPointer<QQuickWindow>> m_windows;
    bool m_prefersDark = false;
    bool m_overridden = false;
};
