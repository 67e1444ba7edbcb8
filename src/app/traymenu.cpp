// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/traymenu.h"

#include "app/appicons.h"
#include "app/timetext.h"
#include "engine/wallpapermanager.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

TrayMenu::TrayMenu(WallpaperManager *manager, Actions actions, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_actions(std::move(actions))
    , m_menu(new QMenu)
{
    m_status = m_menu->addAction(QString());
    m_status->setEnabled(false);
    // A model the next run would use that its service no longer offers; choosing it switches.
    m_modelNotice = m_menu->addAction(QString());
    m_modelNotice->setVisible(false);
    connect(m_modelNotice, &QAction::triggered, m_manager,
            &WallpaperManager::takeModelNoticeAction);
    m_menu->addSeparator();
    m_generate = m_menu->addAction(QStringLiteral("Generate Now"));
    connect(m_generate, &QAction::triggered, m_manager, &WallpaperManager::generateAndSet);
    // Beside "Generate Now", only while a run is under way.
    m_cancel = m_menu->addAction(QStringLiteral("Cancel"));
    connect(m_cancel, &QAction::triggered, m_manager, &WallpaperManager::cancelGeneration);
    m_auto = m_menu->addAction(QStringLiteral("Auto-Generate"));
    m_auto->setCheckable(true);
    connect(m_auto, &QAction::triggered, m_manager, &WallpaperManager::setAutoEnabled);
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Open Window")), &QAction::triggered, this,
            [this] { m_actions.openWindow(); });
    connect(m_menu->addAction(QStringLiteral("Settings...")), &QAction::triggered, this,
            [this] { m_actions.openSettings(); });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Quit")), &QAction::triggered, this,
            [this] { m_actions.quit(); });

    // derivedChanged follows every edit of the prompt (canGenerate reads it): no need for
    // promptChanged as well.
    for (auto signal : {&WallpaperManager::isLoadingChanged, &WallpaperManager::nextFireDateChanged,
                        &WallpaperManager::autoEnabledChanged, &WallpaperManager::derivedChanged,
                        &WallpaperManager::statusChanged, &WallpaperManager::statusDetailChanged})
        connect(m_manager, signal, this, &TrayMenu::refresh);
    connect(m_menu, &QMenu::aboutToShow, this, &TrayMenu::refresh);
    refresh();
}

// The menu has no parent widget to own it.
TrayMenu::~TrayMenu()
{
    delete m_menu;
}

QString TrayMenu::statusText() const
{
    if (m_manager->isLoading())
        return QStringLiteral("Generating...");
    const QDateTime next = m_manager->nextFireDate();
    if (next.isValid())
        return QStringLiteral("Next: ") + TimeText::shortTime(next);
    return QStringLiteral("Idle");
}

QString TrayMenu::toolTipText() const
{
    // The first line is plain: a tooltip whose first line looks like markup is drawn as rich
    // text, and a service's words may hold anything.
    QStringList lines{QStringLiteral("Velmorra")};
    const QString status = m_manager->status();
    if (!status.isEmpty())
        lines.append(status);
    else if (m_manager->isLoading())
        lines.append(QStringLiteral("Generating..."));
    if (const QString detail = m_manager->statusDetail(); !detail.isEmpty())
        lines.append(detail);
    const QDateTime next = m_manager->nextFireDate();
    if (next.isValid())
        lines.append(QStringLiteral("Next: ") + TimeText::shortTime(next));
    return lines.join(u'\n');
}

void TrayMenu::show()
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        // A click on the icon drops the menu down, as a right click does; panels that speak
        // StatusNotifier open it themselves.
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason why) {
                    if (why == QSystemTrayIcon::Trigger &&
                        QGuiApplication::platformName() == u"xcb")
                        m_menu->popup(QCursor::pos());
                });
        m_showsBusy = m_manager->isLoading();
        m_tray->setIcon(AppIcons::trayIcon(m_showsBusy));
        m_tray->setToolTip(toolTipText());
        m_tray->setContextMenu(m_menu);
    }
    m_tray->show();
}

void TrayMenu::showWhenHostIsUp(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        show();
        return;
    }
    // Qt takes a host to be there when the watcher is and says a host registered with it.
    auto *watcher = new QDBusServiceWatcher(watcherService, bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayMenu::showIfHostIsUp);
    bus.connect(watcherService, watcherPath, watcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(showIfHostIsUp()));
    QTimer::singleShot(timeoutMs, this, &TrayMenu::show);
    showIfHostIsUp();
}

void TrayMenu::showIfHostIsUp()
{
    if (m_tray)
        return;
    QDBusInterface host(watcherService, watcherPath, watcherService, QDBusConnection::sessionBus());
    if (host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool())
        show();
}

void TrayMenu::refresh()
{
    m_status->setText(statusText());
    const QString notice = m_manager->modelNotice().section(u'\n', 0, 0);
    const QString action = m_manager->modelNoticeActionLabel();
    m_modelNotice->setVisible(!notice.isEmpty());
    // The notice names the model to switch to: "… — use X" reads as the menu item's words.
    m_modelNotice->setText(action.isEmpty() ? notice
                                            : notice.section(u" — "_s, 0, 0) + u" — "_s + action);
    m_modelNotice->setEnabled(!action.isEmpty());
    m_generate->setEnabled(m_manager->canGenerate());
    m_cancel->setVisible(m_manager->isLoading());
    m_auto->setChecked(m_manager->autoEnabled());
    // Made when first shown, with what is current then.
    if (!m_tray)
        return;
    // Only changes: each one is sent to the panel anew.
    if (const QString tip = toolTipText(); tip != m_tray->toolTip())
        m_tray->setToolTip(tip);
    if (m_showsBusy != m_manager->isLoading()) {
        m_showsBusy = m_manager->isLoading();
        m_tray->setIcon(AppIcons::trayIcon(m_showsBusy));
    }
}
