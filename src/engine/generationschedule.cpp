// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/generationschedule.h"

#include "base/wallclockwatcher.h"

#include <QTimer>

#include <algorithm>
#include <time.h>

using namespace std::chrono_literals;

namespace {
// Longer intervals are run as 100 years: the deadline counts nanoseconds in 64 bits, which
// reach only about 292 years.
constexpr qint64 kMaxScheduleMinutes = 100LL * 365 * 24 * 60;

// Unlike the monotonic clock (and so QTimer), CLOCK_BOOTTIME goes on while the machine is
// suspended, and unlike the wall clock it never jumps when the time is set.
std::chrono::nanoseconds bootClock()
{
    timespec now = {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
} // namespace

GenerationSchedule::GenerationSchedule(QObject *parent)
    : QObject(parent)
{}

GenerationSchedule::~GenerationSchedule() = default;

void GenerationSchedule::start(qint64 intervalMinutes)
{
    stop();
    // An interval below one minute (only possible through a direct write) would tick without
    // pause; an absurdly long one is run as the longest the clock can hold.
    const qint64 minutes = std::clamp<qint64>(intervalMinutes, 1, kMaxScheduleMinutes);
    m_interval = minutes * m_minuteLength;
    const auto now = clock();
    m_deadline = now + m_interval;
    if (!m_wallClockWatcher) {
        m_wallClockWatcher = new WallClockWatcher(this);
        connect(m_wallClockWatcher, &WallClockWatcher::changed, this,
                &GenerationSchedule::onWallClockSet);
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &GenerationSchedule::onStep);
    armStep(now);
    setNextFireDate(wallClock().addMSecs(m_interval.count()));
}

void GenerationSchedule::stop()
{
    ++m_generation;
    if (m_timer) {
        m_timer->stop();
        // It may be the sender of the step that is running now.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    setNextFireDate(QDateTime());
}

bool GenerationSchedule::isRunning() const
{
    return m_timer != nullptr;
}

QDateTime GenerationSchedule::nextFireDate() const
{
    return m_nextFireDate;
}

void GenerationSchedule::setMinuteLength(std::chrono::milliseconds length)
{
    // Never longer than the real minute: the longest interval must stay inside the clock's range.
    m_minuteLength = std::clamp<std::chrono::milliseconds>(length, 1ms, 1min);
}

void GenerationSchedule::setClockOffset(std::chrono::milliseconds offset)
{
    m_clockOffset = offset;
}

void GenerationSchedule::setWallClockOffset(std::chrono::milliseconds offset)
{
    m_wallClockOffset = offset;
}

std::chrono::nanoseconds GenerationSchedule::clock() const
{
    return bootClock() + m_clockOffset;
}

QDateTime GenerationSchedule::wallClock() const
{
    return QDateTime::currentDateTime().addMSecs((m_clockOffset + m_wallClockOffset).count());
}

void GenerationSchedule::armStep(std::chrono::nanoseconds now)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - now);
    m_timer->start(std::clamp(left, std::chrono::milliseconds(1), m_minuteLength));
}

void GenerationSchedule::onStep()
{
    if (!m_timer)
        return;

    const auto now = clock();
    if (now < m_deadline) {
        armStep(now);
        return;
    }

    // Ticks missed while the machine slept are not made up for: one now, then a full interval.
    m_deadline = now + m_interval;
    armStep(now);

    // The tick's work starts from the event loop, not from inside the timer's callback; the
    // posted call is dropped with the schedule.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            // Stopped or restarted since the tick: that schedule's tick is void.
            if (m_generation != generation)
                return;
            const std::chrono::milliseconds interval = m_interval;
            emit due();
            // A handler of the tick may have stopped or restarted the schedule.
            if (m_generation == generation)
                setNextFireDate(wallClock().addMSecs(interval.count()));
        },
        Qt::QueuedConnection);
}

void GenerationSchedule::onWallClockSet()
{
    if (!m_timer)
        return;
    // The tick stays where it was on the schedule's clock; only its date moves.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - clock());
    setNextFireDate(wallClock().addMSecs(std::max<qint64>(left.count(), 0)));
}

void GenerationSchedule::setNextFireDate(const QDateTime &date)
{
    m_nextFireDate = date;
    emit nextFireDateChanged();
}
