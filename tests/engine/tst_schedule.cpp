#include "enginefixture.h"
#include "settingsstore.h"
#include "wallpapermanager.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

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
    void longIntervalsAreBoundedNotOverflowed_data();
    void longIntervalsAreBoundedNotOverflowed();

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
    manager.setMinuteLength(60ms);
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

QTEST_MAIN(TestSchedule)
#include "tst_schedule.moc"
