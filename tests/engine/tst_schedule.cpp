// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "base/wallclockwatcher.h"
#include "engine/generationschedule.h"
#include "engine/wallpapermanager.h"
#include "enginefixture.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <limits>

using namespace Qt::StringLiterals;
using namespace EngineFixture;
using namespace std::chrono_literals;

namespace {
// Whether `date` lies `minutes` after some moment between `before` and `after`.
bool oneIntervalAhead(const QDateTime &date, const QDateTime &before, const QDateTime &after,
                      qint64 minutes)
{
    return date.isValid() && date >= before.addSecs(minutes * 60) &&
           date <= after.addSecs(minutes * 60);
}
} // namespace

class TestSchedule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(inTestSession()); }
    void init() { resetStores(); }

    void switchingOnCountsOneIntervalFromNow();
    void assignmentsRestartOrStop();
    void intervalChangeWhileOffOnlyStores();
    void ticksRunThePipelineAndMoveNextFireDate();
    void tickStartsTheRunLaterAndOnlyWhileTheManagerLives_data();
    void tickStartsTheRunLaterAndOnlyWhileTheManagerLives();
    void deadlinePassedDuringSuspendFiresAtTheNextStep_data();
    void deadlinePassedDuringSuspendFiresAtTheNextStep();
    void longIntervalsAreBoundedNotOverflowed_data();
    void longIntervalsAreBoundedNotOverflowed();
    void ticksWhileTwoRunsWaitStartNoThird();
    void shownDateFollowsTheWallClockBeingSet_data();
    void shownDateFollowsTheWallClockBeingSet();
    void ticksKeepTheirTimesWhenTheWallClockIsSet();
    void wallClockSetWhileStoppedShowsNothing();

private:
    QNetworkAccessManager m_network;
};

void TestSchedule::switchingOnCountsOneIntervalFromNow()
{
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    RunRecorder recorder(&manager);
    QSignalSpy next(&manager, &WallpaperManager::nextFireDateChanged);

    const QDateTime before = QDateTime::currentDateTime();
    manager.setAutoEnabled(true);
    const QDateTime after = QDateTime::currentDateTime();

    QVERIFY(oneIntervalAhead(manager.nextFireDate(), before, after, 30));
    QVERIFY(next.size() >= 1);
    QCOMPARE(SettingsStore::boolean(u"autoEnabled"_s), true);
    QTest::qWait(100);
    QCOMPARE(recorder.steps, QStringList()); // turning it on never generates at once
}

void TestSchedule::assignmentsRestartOrStop()
{
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    manager.setAutoEnabled(true);
    const QDateTime first = manager.nextFireDate();

    // Switching on again replaces the running timer: a full interval from this moment.
    QTest::qWait(30);
    manager.setAutoEnabled(true);
    QVERIFY(manager.nextFireDate() >= first.addMSecs(30));

    // A new interval while on restarts with the new length.
    QDateTime before = QDateTime::currentDateTime();
    manager.setIntervalMinutes(60);
    QDateTime after = QDateTime::currentDateTime();
    QVERIFY(oneIntervalAhead(manager.nextFireDate(), before, after, 60));

    // Even the same interval restarts.
    QTest::qWait(30);
    before = QDateTime::currentDateTime();
    manager.setIntervalMinutes(60);
    after = QDateTime::currentDateTime();
    QVERIFY(oneIntervalAhead(manager.nextFireDate(), before, after, 60));

    QSignalSpy next(&manager, &WallpaperManager::nextFireDateChanged);
    manager.setAutoEnabled(false);
    QVERIFY(!manager.nextFireDate().isValid());
    QCOMPARE(next.size(), 1);
    QCOMPARE(SettingsStore::boolean(u"autoEnabled"_s), false);
}

void TestSchedule::intervalChangeWhileOffOnlyStores()
{
    const Manager made = makeManager(&m_network);
    made.manager->setIntervalMinutes(120);
    QVERIFY(!made.manager->nextFireDate().isValid());
    QCOMPARE(SettingsStore::integer(u"intervalMinutes"_s), 120);

    // The next start picks the stored interval up.
    made.manager->setAutoEnabled(true);
    QVERIFY(made.manager->nextFireDate() > QDateTime::currentDateTime().addSecs(119 * 60));
}

void TestSchedule::ticksRunThePipelineAndMoveNextFireDate()
{
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    // Five minutes of 60 ms: a tick every 300 ms.
    manager.schedule()->setMinuteLength(60ms);
    manager.setIntervalMinutes(5);
    RunRecorder recorder(&manager);

    // After each tick, how far ahead the next one is announced.
    QList<qint64> announcedAheadMs;
    QList<qint64> tickAtMs;
    QElapsedTimer clock;
    connect(&manager, &WallpaperManager::isLoadingChanged, this, [&] {
        if (manager.isLoading())
            tickAtMs.append(clock.elapsed());
    });
    connect(&manager, &WallpaperManager::nextFireDateChanged, this, [&] {
        if (manager.nextFireDate().isValid())
            announcedAheadMs.append(QDateTime::currentDateTime().msecsTo(manager.nextFireDate()));
    });

    clock.start();
    manager.setAutoEnabled(true);
    // No key is stored: a tick does not check, it runs and ends with the missing-key notice.
    QVERIFY(recorder.waitForRunsEnded(2));
    manager.setAutoEnabled(false);

    const QString missing = u"Missing Gemini API key — open Settings (Ctrl+,) [error]"_s;
    QCOMPARE(recorder.steps.mid(0, 4), (QStringList{u"loading"_s, u""_s, missing, u"idle"_s}));
    // Never early: the first tick one interval after switching on, the second two.
    QVERIFY2(tickAtMs.at(0) >= 299, qPrintable(QString::number(tickAtMs.at(0))));
    QVERIFY2(tickAtMs.at(1) >= 599, qPrintable(QString::number(tickAtMs.at(1))));
    // One announcement at the start, one after each tick; each one interval ahead.
    QVERIFY(announcedAheadMs.size() >= 3);
    for (const qint64 ahead : std::as_const(announcedAheadMs))
        QVERIFY2(ahead > 150 && ahead <= 300, qPrintable(QString::number(ahead)));

    // Stopped: no tick comes any more.
    const int ended = recorder.runsEnded();
    QTest::qWait(700);
    QCOMPARE(recorder.runsEnded(), ended);
    QVERIFY(!manager.nextFireDate().isValid());
}

void TestSchedule::tickStartsTheRunLaterAndOnlyWhileTheManagerLives_data()
{
    QTest::addColumn<bool>("destroyAtTick");

    QTest::newRow("manager kept") << false;
    QTest::newRow("manager destroyed at the tick") << true;
}

void TestSchedule::tickStartsTheRunLaterAndOnlyWhileTheManagerLives()
{
    QFETCH(bool, destroyAtTick);
    Manager made = makeManager(&m_network);
    // An interval of one minute of 60 ms: every timeout of the schedule's timer is a tick.
    made.manager->schedule()->setMinuteLength(60ms);
    made.manager->setIntervalMinutes(1);
    RunRecorder recorder(made.manager.get());
    made.manager->setAutoEnabled(true);

    const QList<QTimer *> timers =
        made.manager->schedule()->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(timers.size(), 1);
    // Connected after the manager's own handler: it runs once the manager has handled the tick.
    QList<qsizetype> stepsAtTick;
    connect(timers.first(), &QTimer::timeout, this, [&] {
        stepsAtTick.append(recorder.steps.size());
        if (destroyAtTick && made.manager)
            made.manager.reset();
    });

    if (destroyAtTick) {
        QTRY_COMPARE(stepsAtTick.size(), 1);
        QTest::qWait(200);
        QCOMPARE(recorder.steps, QStringList()); // the posted run went with the manager
        return;
    }
    QVERIFY(recorder.waitForRunsEnded(1));
    made.manager->setAutoEnabled(false);
    QVERIFY(!stepsAtTick.isEmpty());
    // Nothing of the run had happened when the tick's callback returned.
    QCOMPARE(stepsAtTick.first(), 0);
    QCOMPARE(recorder.steps.first(), u"loading"_s);
}

void TestSchedule::deadlinePassedDuringSuspendFiresAtTheNextStep_data()
{
    QTest::addColumn<int>("sleptHalfIntervals");
    QTest::addColumn<int>("expectedRuns");

    QTest::newRow("slept through three intervals") << 6 << 1;
    QTest::newRow("slept half an interval") << 1 << 0;
}

void TestSchedule::deadlinePassedDuringSuspendFiresAtTheNextStep()
{
    QFETCH(int, sleptHalfIntervals);
    QFETCH(int, expectedRuns);
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    // A day of 20 ms minutes: the timer alone would wait almost 29 seconds.
    constexpr std::chrono::milliseconds minute = 20ms;
    constexpr qint64 intervalMinutes = 1440;
    constexpr std::chrono::milliseconds interval = intervalMinutes * minute;
    manager.schedule()->setMinuteLength(minute);
    manager.setIntervalMinutes(intervalMinutes);
    RunRecorder recorder(&manager);
    manager.setAutoEnabled(true);
    QTest::qWait(100);
    QCOMPARE(recorder.steps, QStringList());

    // The machine wakes: the clocks have gone on, the timer's wait had stood still.
    const std::chrono::milliseconds slept = sleptHalfIntervals * interval / 2;
    const QDateTime wokeAt = QDateTime::currentDateTime().addMSecs(slept.count());
    manager.schedule()->setClockOffset(slept);

    if (expectedRuns > 0) {
        // Far less than the 29 seconds the timer had left.
        QVERIFY(recorder.waitForRunsEnded(expectedRuns, 5000));
        const QDateTime ranBy = QDateTime::currentDateTime().addMSecs(slept.count());
        // The next one a full interval after the late run, on the clock that went on.
        QVERIFY(manager.nextFireDate() >= wokeAt.addMSecs(interval.count()));
        QVERIFY(manager.nextFireDate() <= ranBy.addMSecs(interval.count()));
    }
    // Ticks missed while asleep are not made up for; a deadline not yet due stays ahead.
    QTest::qWait(300);
    QCOMPARE(recorder.runsEnded(), expectedRuns);
    manager.setAutoEnabled(false);
}

void TestSchedule::longIntervalsAreBoundedNotOverflowed_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<qint64>("effectiveMinutes");

    // 100000 minutes is more milliseconds than QTimer holds.
    QTest::newRow("69 days") << qint64(100'000) << qint64(100'000);
    QTest::newRow("largest number")
        << std::numeric_limits<qint64>::max() << qint64(100LL * 365 * 24 * 60);
}

void TestSchedule::longIntervalsAreBoundedNotOverflowed()
{
    QFETCH(qint64, minutes);
    QFETCH(qint64, effectiveMinutes);
    SettingsStore::setValue(u"intervalMinutes"_s, minutes);
    SettingsStore::setValue(u"autoEnabled"_s, true);

    const QDateTime before = QDateTime::currentDateTime();
    const Manager made = makeManager(&m_network);
    const QDateTime after = QDateTime::currentDateTime();
    RunRecorder recorder(made.manager.get());

    QCOMPARE(made.manager->intervalMinutes(), minutes);
    QVERIFY(oneIntervalAhead(made.manager->nextFireDate(), before, after, effectiveMinutes));
    QTest::qWait(300);
    QCOMPARE(recorder.steps, QStringList());
}

// Overlap is kept (a tick during a run starts another), but a service that stalls does not
// gather a run at every tick.
void TestSchedule::ticksWhileTwoRunsWaitStartNoThird()
{
    LoopbackServer service;
    service.setHandler(
        [](const LoopbackServer::Request &) { return LoopbackServer::Response::neverAnswer(); });
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, service.baseUrl());
    Keychain::save(u"g"_s, u"gemini"_s);
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    manager.setPrompt(u"a lighthouse"_s);
    // A tick every 60 ms.
    manager.schedule()->setMinuteLength(60ms);
    manager.setIntervalMinutes(1);
    QSignalSpy ticks(manager.schedule(), &GenerationSchedule::due);
    RunRecorder recorder(&manager);
    manager.setAutoEnabled(true);

    QVERIFY(service.waitForRequests(2, 10000));
    const qsizetype ticksAtSecondRun = ticks.count();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= ticksAtSecondRun + 5, 10000);
    QCOMPARE(service.requestCount(), 2);
    QCOMPARE(recorder.steps.count(u"loading"_s), 2);
    QCOMPARE(recorder.runsEnded(), 0);
    QVERIFY(manager.isLoading());
    const QString skipped = manager.statusDetail();
    QVERIFY2(skipped.startsWith(u"The scheduled picture of "_s) &&
                 skipped.endsWith(u" was skipped: 2 earlier runs are still waiting for the "
                                  u"service."_s),
             qPrintable(skipped));
    // The schedule itself goes on.
    QVERIFY(manager.nextFireDate().isValid());

    // Once the waiting runs end, ticks start runs again (which fail at once: nobody listens).
    service.close();
    QVERIFY(recorder.waitForRunsEnded(4, 20000));
    manager.setAutoEnabled(false);
    QCOMPARE(service.requestCount(), 2);
}

void TestSchedule::shownDateFollowsTheWallClockBeingSet_data()
{
    QTest::addColumn<qint64>("setByMinutes");
    QTest::newRow("two hours ahead") << qint64(120);
    QTest::newRow("an hour back") << qint64(-60);
    QTest::newRow("a day back, before the next tick was due") << qint64(-1440);
}

// The clock being set is announced by the watcher, as the kernel announces it to the watcher
// (setting the real clock takes privileges, and would change the machine's time).
void TestSchedule::shownDateFollowsTheWallClockBeingSet()
{
    QFETCH(qint64, setByMinutes);
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    manager.setAutoEnabled(true);
    const QDateTime shown = manager.nextFireDate();
    auto *watcher = manager.schedule()->findChild<WallClockWatcher *>();
    QVERIFY(watcher);
    QVERIFY(watcher->isWatching());
    QSignalSpy next(&manager, &WallpaperManager::nextFireDateChanged);

    // The tick is still due 30 minutes after the start, whatever the clock now says of it.
    manager.schedule()->setWallClockOffset(std::chrono::minutes(setByMinutes));
    emit watcher->changed();

    QCOMPARE(next.size(), 1);
    const qint64 movedBy = shown.msecsTo(manager.nextFireDate());
    QVERIFY2(qAbs(movedBy - setByMinutes * 60'000) < 5000, qPrintable(QString::number(movedBy)));
    QVERIFY(manager.schedule()->isRunning());
    QCOMPARE(manager.autoEnabled(), true);
}

void TestSchedule::ticksKeepTheirTimesWhenTheWallClockIsSet()
{
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    // Ten 30 ms minutes: the tick comes 300 ms after the start, on the schedule's own clock.
    constexpr std::chrono::milliseconds minute = 30ms;
    manager.schedule()->setMinuteLength(minute);
    manager.setIntervalMinutes(10);
    QElapsedTimer sinceStart;
    RunRecorder recorder(&manager);
    manager.setAutoEnabled(true);
    sinceStart.start();
    auto *watcher = manager.schedule()->findChild<WallClockWatcher *>();
    QVERIFY(watcher);

    manager.schedule()->setWallClockOffset(std::chrono::hours(-5));
    emit watcher->changed();
    QVERIFY(manager.nextFireDate() < QDateTime::currentDateTime().addSecs(-4 * 3600));

    QVERIFY(recorder.waitForRunsEnded(1));
    QVERIFY2(sinceStart.elapsed() >= 300, qPrintable(QString::number(sinceStart.elapsed())));
    // The date after the tick is one interval ahead on the clock as it is now set.
    QTRY_VERIFY(manager.nextFireDate() < QDateTime::currentDateTime().addSecs(-4 * 3600));
}

void TestSchedule::wallClockSetWhileStoppedShowsNothing()
{
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    manager.setAutoEnabled(true);
    manager.setAutoEnabled(false);
    auto *watcher = manager.schedule()->findChild<WallClockWatcher *>();
    QVERIFY(watcher);
    QSignalSpy next(&manager, &WallpaperManager::nextFireDateChanged);

    manager.schedule()->setWallClockOffset(std::chrono::hours(2));
    emit watcher->changed();

    QCOMPARE(next.size(), 0);
    QVERIFY(!manager.nextFireDate().isValid());
}

QTEST_MAIN(TestSchedule)
#include "tst_schedule.moc"
