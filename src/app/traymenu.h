// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class WallpaperManager;

// The tray icon and its menu, kept in step with the manager.
class TrayMenu : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> openWindow;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    TrayMenu(WallpaperManager *manager, Actions actions, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu; }
    // Made when first shown: Qt settles on how to show it (StatusNotifier or XEmbed) then.
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QString statusText() const;
    // The icon's tooltip: the name, the status line (or "Generating..." while a run has none
    // yet), its detail and, with auto-generation on, the next run's time, a line each. Every line
    // the tooltip shows is added here.
    QString toolTipText() const;
    void show();
    // At login the panel may come up after the app: shows the icon once a StatusNotifier host is
    // there, or after `timeoutMs` (for an XEmbed tray).
    void showWhenHostIsUp(int timeoutMs);

private slots:
    void showIfHostIsUp();

private:
    void refresh();

    WallpaperManager *m_manager;
    Actions m_actions;
    QMenu *m_menu;
    QSystemTrayIcon *m_tray = nullptr;
    QAction *m_status;
    QAction *m_modelNotice;
    QAction *m_generate;
    QAction *m_cancel;
    QAction *m_auto;
    bool m_showsBusy = false;
};
