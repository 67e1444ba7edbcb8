// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

#include <functional>

// The quit rules. Quit requests from inside the app only close its windows, so the tray and the
// schedule keep running; the tray's "Quit", signals and the end of the session get through.
class AppDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shouldReallyQuit READ shouldReallyQuit WRITE setShouldReallyQuit NOTIFY
                   shouldReallyQuitChanged)

public:
    explicit AppDelegate(QObject *parent = nullptr);

    bool shouldReallyQuit() const { return m_shouldReallyQuit; }
    // Once set it stays set.
    void setShouldReallyQuit(bool really);

    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    // True lets the quit through; false closes the windows and keeps the app running.
    bool applicationShouldTerminate();

    // Holds SIGTERM, SIGINT and SIGHUP from now on, so one that comes while the app is still
    // starting ends it cleanly once it runs instead of killing it half-made.
    static bool catchSignals();
    // Makes every later quit request real: for SIGTERM, SIGINT, SIGHUP and logout.
    void watchOutsideRequests();

    // Asked at each quit request from inside: while no tray shows the app, nothing would be
    // left to quit it from, so the request ends it. Unset, a tray is taken to be there.
    void setTrayShown(std::function<bool()> trayShown) { m_trayShown = std::move(trayShown); }

signals:
    void shouldReallyQuitChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleSignal();

    bool m_shouldReallyQuit = false;
    std::function<bool()> m_trayShown;
};
