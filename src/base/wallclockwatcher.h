// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when the wall clock is set rather than running on: by hand, by a time service stepping
// it, on waking from a suspend. A time of day worked out before then is off by the step. Costs
// no wake-ups: a real-time timer armed for a date far ahead, which the kernel cancels whenever
// the clock is set. Lives on the thread that made it.
class WallClockWatcher : public QObject
{
    Q_OBJECT

public:
    explicit WallClockWatcher(QObject *parent = nullptr);
    ~WallClockWatcher() override;

    // False where the system gives no such notice; changed() then never comes.
    bool isWatching() const;
    // The timer's descriptor, or -1 while not watching.
    int descriptor() const;

signals:
    void changed();

private:
    bool arm();
    void onReadable();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
