// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/wallclockwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {
// Far enough that only a step of the clock reaches it; counted from now, so that after a step
// past it the timer is armed ahead again rather than expiring over and over.
constexpr time_t farAhead = time_t(100) * 365 * 24 * 3600;
} // namespace

WallClockWatcher::WallClockWatcher(QObject *parent)
    : QObject(parent)
{
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return;
    if (!arm()) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WallClockWatcher::onReadable);
}

WallClockWatcher::~WallClockWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WallClockWatcher::isWatching() const
{
    return m_notifier && m_notifier->isEnabled();
}

int WallClockWatcher::descriptor() const
{
    return isWatching() ? m_fd : -1;
}

bool WallClockWatcher::arm()
{
    timespec now = {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    itimerspec spec = {};
    spec.it_value.tv_sec = now.tv_sec + farAhead;
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) ==
           0;
}

void WallClockWatcher::onReadable()
{
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // ECANCELED: the clock was set; armed again from the new time. An expiry means a step past
    // the far date. Anything else would come again at once: watching ends.
    const bool stepped = got == sizeof expirations || (got < 0 && errno == ECANCELED);
    if (!stepped || !arm())
        m_notifier->setEnabled(false);
    if (stepped)
        emit changed();
}
