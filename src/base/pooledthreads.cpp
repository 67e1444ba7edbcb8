// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/pooledthreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QThreadPool>

#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Work that takes longer than this at exit (a read from a hung mount) is left running.
constexpr auto workLimit = 5s;
// Once their pools let them go, threads take microseconds to leave; far longer under load.
constexpr auto leaveLimit = 5s;

std::mutex mutex;
QList<QThreadPool *> &pools()
{
    static QList<QThreadPool *> list;
    return list;
}

bool ownThreadsLeft()
{
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) &&
            comm.readAll().trimmed() == QByteArray(PooledThreads::threadName))
            return true;
    }
    return false;
}

void endPools()
{
    QList<QThreadPool *> ending;
    {
        const std::lock_guard lock(mutex);
        ending = std::exchange(pools(), {});
    }
    const QDeadlineTimer workDeadline(workLimit);
    bool allEnded = true;
    for (QThreadPool *pool : std::as_const(ending))
        allEnded = pool->waitForDone(int(workDeadline.remainingTime())) && allEnded;
    if (!allEnded)
        return;
    // Qt's threads are detached: it lets them go before they have left.
    const QDeadlineTimer leaveDeadline(leaveLimit);
    while (ownThreadsLeft() && !leaveDeadline.hasExpired())
        std::this_thread::sleep_for(1ms);
}
} // namespace

void PooledThreads::own(QThreadPool *pool)
{
    pool->setObjectName(QString::fromLatin1(threadName));
}

void PooledThreads::endAtExit(QThreadPool *pool)
{
    const std::lock_guard lock(mutex);
    if (pools().contains(pool))
        return;
    own(pool);
    if (pools().isEmpty())
        qAddPostRoutine(endPools);
    pools().append(pool);
}
