// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/heartbeat.h"

#include <algorithm>

Heartbeat::Heartbeat()
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    });
    m_clock.start();
    m_timer.start();
}

void Heartbeat::reset()
{
    m_longest = 0;
    m_last = m_clock.nsecsElapsed();
}

double Heartbeat::longestMs() const
{
    return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
}
