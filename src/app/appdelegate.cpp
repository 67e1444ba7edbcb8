// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/appdelegate.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    const char byte = char(signal);
    // Only async-signal-safe calls here; the notifier does the rest on the main thread.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{}

void AppDelegate::setShouldReallyQuit(bool really)
{
    if (!really)
        return;
    m_shouldReallyQuit = true;
    emit shouldReallyQuitChanged();
}

bool AppDelegate::applicationShouldTerminate()
{
    if (!m_shouldReallyQuit && m_trayShown && !m_trayShown())
        setShouldReallyQuit(true);
    if (m_shouldReallyQuit)
        return true;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        // Only the app's own windows: an XEmbed tray icon is a top-level window too, and stays.
        if (window->isVisible() && qobject_cast<QQuickWindow *>(window))
            window->close();
    }
    return false;
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        return !applicationShouldTerminate();
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::catchSignals()
{
    if (signalPipe[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

void AppDelegate::watchOutsideRequests()
{
    if (!catchSignals())
        return;
    // A signal caught before this point waits in the pair and is handled at once.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &AppDelegate::handleSignal);

    // Refusing the session's end would block the user's logout.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { setShouldReallyQuit(true); });
    }
}

void AppDelegate::handleSignal()
{
    char byte = 0;
    [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
    setShouldReallyQuit(true);
    QCoreApplication::quit();
}
