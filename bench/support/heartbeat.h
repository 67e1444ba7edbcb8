// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QTimer>

// Ticks every millisecond on the thread it lives on; the longest gap between two ticks is the
// longest that thread's event loop was held (plus the 1 ms of the interval).
class Heartbeat
{
public:
    Heartbeat();
    void reset();
    // The gap still open counts too.
    double longestMs() const;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
