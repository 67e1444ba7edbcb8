// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/statusdetail.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AppDelegate;
class CommandLine;
class DesktopBackground;
class DesktopNotifier;
class LegacyCredentialStore;
class PlatformPalette;
class QMessageBox;
class QQmlEngine;
class TrayMenu;
class WallpaperManager;

// The application shell: one manager and one quit-rule object for the process, the tray, and the
// two windows, which are created when opened and destroyed when closed.
class WallpaperApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the one shell")

    // What the About dialog shows.
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString licence READ licence CONSTANT)
    Q_PROPERTY(QUrl licenceUrl READ licenceUrl CONSTANT)
    // Empty when the build names no project home.
    Q_PROPERTY(QUrl homepage READ homepage CONSTANT)

public:
    WallpaperApp(std::unique_ptr<DesktopBackground> desktop,
                 std::shared_ptr<LegacyCredentialStore> legacyStore, QObject *parent = nullptr);
    ~WallpaperApp() override;

    static int run(int argc, char *argv[]);
    // Registers the QML image providers (symbols, thumbnails) that every window uses.
    static void prepareEngine(QQmlEngine *engine);

    WallpaperManager *manager() const { return m_manager; }
    AppDelegate *appDelegate() const { return m_delegate; }
    TrayMenu *tray() const { return m_tray; }
    // The windows' engine: there while a window is open, released with the last one.
    QQmlEngine *engine() const { return m_engine.get(); }
    QQuickWindow *mainWindow() const { return m_mainWindow; }
    QQuickWindow *settingsWindow() const { return m_settingsWindow; }
    PlatformPalette *palette() const { return m_palette; }
    DesktopNotifier *notifier() const { return m_notifier; }
    // Said when the main window closes on a desktop without a tray, once per user; with no
    // notification server it is a dialog.
    QMessageBox *noTrayDialog() const;

    // What the user is told when no window shows it: the no-tray notice, and a "generate now"
    // with no prompt.
    static QString noTraySummary();
    static QString noTrayText();
    static QString noPromptText();

    // Whether a tray shows the app's icon: without one, Ctrl+Q quits.
    Q_INVOKABLE bool isTrayShown() const;

    static QString version();
    static QString licence();
    static QUrl licenceUrl();
    static QUrl homepage();

public slots:
    // Shows the one main window, creating it when closed, and brings it to the front. An
    // `activationToken` from the launch or the notification that asked for it lets the window
    // take the focus on Wayland.
    void openMainWindow(const QString &activationToken = {});
    void openSettings();
    // Opens the settings at the API key field of that service ("gemini", "grok", "openai").
    void openSettingsAt(const QString &providerId);
    // The tray's and the main menu's "Quit", "Quit" in the no-tray notice, and velmorra --quit:
    // the quit requests from inside that end the app.
    void quit();
    // A "generate now" from outside the windows (velmorra --generate): a run, unless one is
    // under way; without a prompt the status line says so.
    void generateOnRequest();

private:
    // velmorra --quit: asks the running instance to end and waits for it; the exit status.
    static int askRunningToQuit(int argc, char *argv[], const CommandLine &commandLine);
    static void setWindowIconOnce();
    QQuickWindow *createWindow(const QString &file, const QVariantMap &properties);
    QQmlEngine *windowEngine();
    // Once no window is open or waiting for its deletion: the engine goes, with everything
    // the windows' QML needed, and the freed memory goes back to the system.
    void releaseEngineWhenUnused();
    void present(QQuickWindow *window, const QString &activationToken = {});
    static void requestActivation(QQuickWindow *window, const QString &activationToken);
    bool isMainWindowShown() const;
    // A run's outcome, or another status, as a notification when no main window shows it.
    void tellWithoutWindow(const QString &status, bool isError);
    void explainWithoutTray();
    void showNoTrayDialog();
    // The main window opens where and as large as it was last closed, when that still fits a
    // screen.
    static void restoreGeometry(QQuickWindow *window, const QString &key);
    static void saveGeometry(QQuickWindow *window, const QString &key);

    AppDelegate *m_delegate;
    WallpaperManager *m_manager;
    std::unique_ptr<QQmlEngine> m_engine;
    TrayMenu *m_tray;
    PlatformPalette *m_palette;
    DesktopNotifier *m_notifier;
    // What the last notification offered to do, done when its button is pressed.
    std::function<void()> m_notifiedAction;
    QPointer<QMessageBox> m_noTrayDialog;
    QPointer<QQuickWindow> m_mainWindow;
    QPointer<QQuickWindow> m_settingsWindow;
    // Closed, waiting for their deletion; they must go before the engine does.
    QList<QPointer<QQuickWindow>> m_closing;
};
