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
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QString statusText() const;
    void show();

private:
    void refresh();

    WallpaperManager *m_manager;
    Actions m_actions;
    QMenu *m_menu;
    QSystemTrayIcon *m_tray;
    QAction *m_status;
    QAction *m_generate;
    QAction *m_auto;
};
