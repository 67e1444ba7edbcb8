// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>

class QTimer;
class WallClockWatcher;

// The auto-generation timer. Counts on the boot clock, which goes on while the machine is
// suspended: a tick missed during a suspend comes within a minute of waking, once, and the next
// one a full interval later. When the wall clock is set, the ticks keep their times and the date
// of the next one is worked out again. Lives on the main thread.
class GenerationSchedule : public QObject
{
    Q_OBJECT

public:
    explicit GenerationSchedule(QObject *parent = nullptr);
    ~GenerationSchedule() override;

    // Starts counting a full interval from now, replacing a running schedule: the first tick
    // comes one interval later, never at once.
    void start(qint64 intervalMinutes);
    void stop();
    bool isRunning() const;
    // Invalid while stopped.
    QDateTime nextFireDate() const;

    // The length of one minute of the schedule. Tests shorten it to see ticks without waiting;
    // the application keeps the real minute. Takes effect at the next start().
    void setMinuteLength(std::chrono::milliseconds length);
    // How far the schedule's clock runs ahead of the machine's. Tests move it to stand for a
    // suspend, during which the timers stood still while time went on; the application keeps 0.
    void setClockOffset(std::chrono::milliseconds offset);
    // How far the wall clock has been set ahead of the schedule's clock. Tests move it to stand
    // for the clock being set (and then announce it through the WallClockWatcher this owns while
    // it has run); the application keeps 0.
    void setWallClockOffset(std::chrono::milliseconds offset);

signals:
    // A tick, from the event loop rather than the timer's callback. nextFireDate moves one
    // interval ahead once the handlers have returned.
    void due();
    void nextFireDateChanged();

private:
    std::chrono::nanoseconds clock() const;
    QDateTime wallClock() const;
    void armStep(std::chrono::nanoseconds now);
    void onStep();
    void onWallClockSet();
    void setNextFireDate(const QDateTime &date);

    // Present exactly while the schedule runs. Single-shot, re-armed in steps of at most one
    // minute towards `m_deadline`, so a deadline passed during a suspend is noticed within a
    // minute of waking, when the timer alone would wait out what it had left.
    QTimer *m_timer = nullptr;
    std::chrono::nanoseconds m_deadline{0};
    std::chrono::milliseconds m_interval{0};
    std::chrono::milliseconds m_minuteLength = std::chrono::minutes(1);
    std::chrono::milliseconds m_clockOffset{0};
    std::chrono::milliseconds m_wallClockOffset{0};
    // Made at the first start, so a schedule never switched on watches nothing.
    WallClockWatcher *m_wallClockWatcher = nullptr;
    // Changes at every start and stop: a tick posted by an earlier schedule is dropped.
    quint64 m_generation = 0;
    QDateTime m_nextFireDate;
};
