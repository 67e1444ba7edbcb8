// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/singleinstance.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "support/endprocesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/file.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The real app, launched as a user would: what only a whole process shows.
class TestRealApp : public QObject
{
    Q_OBJECT

private:
    QList<QProcess *> launched;

    // With a `barrier`, the app waits for a shared lock on that file before it starts (flock
    // becomes the app once it has it): launches held by one exclusive lock go at the same moment.
    QProcess *launch(const QString &barrier = {})
    {
        auto *process = new QProcess(this);
        launched.append(process);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        if (barrier.isEmpty())
            process->start(QStringLiteral(VELMORRA_BINARY), QStringList());
        else
            process->start(u"flock"_s, {u"--shared"_s, u"--no-fork"_s, barrier,
                                        QStringLiteral(VELMORRA_BINARY)});
        return process;
    }

    // Processes waiting for a lock on the file with that inode.
    static int waitingFor(ino_t inode)
    {
        QFile locks(u"/proc/locks"_s);
        if (!locks.open(QIODevice::ReadOnly))
            return -1;
        int waiting = 0;
        const QByteArray suffix = ':' + QByteArray::number(quint64(inode));
        for (const QByteArray &line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            waiting += line.contains("->") && fields.size() > 6 && fields.at(6).endsWith(suffix);
        }
        return waiting;
    }

    static int running(const QList<QProcess *> &processes)
    {
        int count = 0;
        for (const QProcess *process : processes)
            count += process->state() != QProcess::NotRunning;
        return count;
    }

private slots:
    // No process outlives its test.
    void cleanup() { endProcesses(launched); }

    void simultaneousLaunchesLeaveOne_data()
    {
        QTest::addColumn<int>("round");
        // The race is narrow: several rounds give it its chances.
        for (int round = 1; round <= 5; ++round)
            QTest::addRow("round %d", round) << round;
    }
    void simultaneousLaunchesLeaveOne()
    {
        // All held at the door until every one waits there, then let go at the same moment.
        constexpr int launches = 20;
        const QString barrier = QDir::homePath() + u"/launch-barrier"_s;
        QFile door(barrier);
        QVERIFY(door.open(QIODevice::WriteOnly));
        QCOMPARE(::flock(door.handle(), LOCK_EX), 0);
        struct stat st = {};
        QCOMPARE(::fstat(door.handle(), &st), 0);
        QList<QProcess *> all;
        for (int i = 0; i < launches; ++i)
            all.append(launch(barrier));
        for (QProcess *process : std::as_const(all))
            QVERIFY(process->waitForStarted(15000));
        QVERIFY(QTest::qWaitFor([&] { return waitingFor(st.st_ino) == launches; }, 30000));
        door.close();

        // All but one hand over and end; the one left keeps running.
        QVERIFY(QTest::qWaitFor([&] { return running(all) <= 1; }, 30000));
        QCOMPARE(running(all), 1);
        for (const QProcess *process : std::as_const(all)) {
            if (process->state() != QProcess::NotRunning)
                continue;
            QCOMPARE(process->exitStatus(), QProcess::NormalExit);
            QCOMPARE(process->exitCode(), 0);
        }

        // The one left answers later launches.
        QProcess *later = launch();
        QVERIFY(later->waitForFinished(30000));
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(running(all), 1);
    }

    // Killed writes leave copies behind: of the keys (every key in each) and of pictures.
    void startUpRemovesStaleCopies()
    {
        const QString keys = QFileInfo(Keychain::filePath()).absolutePath();
        const QString pictures = ImageStore::directory();
        const QStringList stale{keys + u"/.keys.json.Q7xk2P"_s,
                                pictures + u"/.wallpaper-1x2y3z.part"_s};
        for (const QString &path : stale) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"gemini":"an old key"})");
        }
        QCOMPARE(Keychain::save(u"kept"_s, u"grok"_s), QString());

        QProcess *app = launch();
        QVERIFY(app->waitForStarted(15000));
        for (const QString &path : stale)
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 30000);
        QCOMPARE(Keychain::load(u"grok"_s), std::optional<QString>(u"kept"_s));
        QCOMPARE(app->state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestRealApp)
#include "tst_realapp.moc"
