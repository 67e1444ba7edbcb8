#pragma once

#include <QObject>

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

    // Makes every later quit request real: for SIGTERM, SIGINT, SIGHUP and logout.
    void watchOutsideRequests();

signals:
    void shouldReallyQuitChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleSignal();

    bool m_shouldReallyQuit = false;
};
