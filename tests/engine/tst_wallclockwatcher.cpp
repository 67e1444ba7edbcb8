// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The kernel's side of the wall-clock notice: how the watcher's timer is armed, as the kernel
// reports it, and, on request and where this process may set the clock, a real setting of the
// clock that is undone at once.
#include "base/wallclockwatcher.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <sys/timex.h>
#include <time.h>

using namespace Qt::StringLiterals;

namespace {
// What the kernel says of a timer descriptor of this process: "clockid", "settime flags",
// "it_value" and so on.
QHash<QString, QString> timerState(int fd)
{
    QHash<QString, QString> state;
    QFile info(u"/proc/self/fdinfo/%1"_s.arg(fd));
    if (!info.open(QIODevice::ReadOnly))
        return state;
    for (const QByteArray &line : info.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            state.insert(QString::fromLatin1(line.left(colon)),
                         QString::fromLatin1(line.mid(colon + 1)).trimmed());
    }
    return state;
}

// Steps the wall clock by `nanoseconds` relative to where it is; 0 or the errno.
int stepClock(long nanoseconds)
{
    timex step = {};
    step.modes = ADJ_SETOFFSET | ADJ_NANO;
    step.time.tv_sec = nanoseconds < 0 ? -1 : 0;
    step.time.tv_usec = nanoseconds < 0 ? 1'000'000'000 + nanoseconds : nanoseconds;
    return ::clock_adjtime(CLOCK_REALTIME, &step) < 0 ? errno : 0;
}
} // namespace

class TestWallClockWatcher : public QObject
{
    Q_OBJECT

private slots:
    void armedToBeCancelledBySettingTheClock();
    void noticesTheClockBeingSetAgainAndAgain();
};

void TestWallClockWatcher::armedToBeCancelledBySettingTheClock()
{
    WallClockWatcher watcher;
    QVERIFY(watcher.isWatching());
    const QHash<QString, QString> state = timerState(watcher.descriptor());
    QCOMPARE(state.value(u"clockid"_s), u"0"_s); // CLOCK_REALTIME
    // TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET
    QCOMPARE(state.value(u"settime flags"_s), u"03"_s);
    QCOMPARE(state.value(u"it_interval"_s), u"(0, 0)"_s);
    // Nothing wakes up before the clock is set: the one expiry is about a century away.
    const QRegularExpressionMatch left =
        QRegularExpression(u"^\\((\\d+), \\d+\\)$"_s).match(state.value(u"it_value"_s));
    QVERIFY2(left.hasMatch(), qPrintable(state.value(u"it_value"_s)));
    QVERIFY(left.captured(1).toLongLong() > 99LL * 365 * 24 * 3600);
    QCOMPARE(state.value(u"ticks"_s), u"0"_s);
}

void TestWallClockWatcher::noticesTheClockBeingSetAgainAndAgain()
{
    // Every program on the machine that watches the clock hears the step, the schedules of
    // tests running beside this one included: only on request.
    if (qEnvironmentVariableIntValue("VELMORRA_TEST_SET_CLOCK") != 1)
        QSKIP("steps the machine's clock, which every program watching it hears: "
              "VELMORRA_TEST_SET_CLOCK=1 runs it (with CAP_SYS_TIME)");
    WallClockWatcher watcher;
    QSignalSpy changed(&watcher, &WallClockWatcher::changed);

    for (int round = 1; round <= 2; ++round) {
        // One nanosecond ahead and back again, relative steps: the clock ends where it would
        // have been, and each step cancels the timer as any setting of the clock does.
        const int error = stepClock(1);
        if (error == EPERM)
            QSKIP("setting the clock takes CAP_SYS_TIME");
        QCOMPARE(error, 0);
        QCOMPARE(stepClock(-1), 0);

        QVERIFY(changed.wait(10000));
        // Still watching: the next setting is heard too.
        QVERIFY(watcher.isWatching());
        QCOMPARE(timerState(watcher.descriptor()).value(u"settime flags"_s), u"03"_s);
        changed.clear();
    }
}

QTEST_GUILESS_MAIN(TestWallClockWatcher)
#include "tst_wallclockwatcher.moc"
