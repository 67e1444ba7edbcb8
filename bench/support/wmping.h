// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Pings one X window the way a window manager does (_NET_WM_PING, the reply comes back to the
// root window), from a thread and an X connection of its own, one ping every 20 ms, and keeps
// the round trips. The app answers on its UI thread, so a round trip is that thread's delay plus
// the X server's.
class WmPing
{
public:
    explicit WmPing(quint32 window);
    ~WmPing();
    WmPing(const WmPing &) = delete;
    WmPing &operator=(const WmPing &) = delete;

    bool isRunning() const { return m_running; }
    void reset();
    // Round trips since the last reset, in ms; a ping still unanswered counts as it stands.
    std::vector<double> roundTrips() const;

private:
    void run();

    quint32 m_window;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex;
    std::vector<double> m_roundTrips;
    std::thread m_thread;
};
