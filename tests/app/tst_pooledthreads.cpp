// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/pooledthreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// When the application object goes, the threads of the pools that outlive it have left: none is
// still ending (or at work) while the process exits.
namespace {
const char *const childOption = "--exit-with-pools";

// The threads of this process other than the main one.
int otherThreads()
{
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) - 1;
}

// Runs in a process of its own: work on a never-destroyed pool and on the global one, busy or
// done, then the application object goes and the threads still there are counted.
int exitWithPools(int argc, char **argv, bool busy)
{
    // Never destroyed, like the app's own lanes (and, like theirs, still reachable at exit).
    static QThreadPool *const lane = new QThreadPool;
    {
        QCoreApplication app(argc, argv);
        PooledThreads::endAtExit(lane);
        PooledThreads::endAtExit(QThreadPool::globalInstance());
        QSemaphore started;
        for (QThreadPool *pool : {lane, QThreadPool::globalInstance()}) {
            for (int i = 0; i < 3; ++i) {
                pool->start([&started, busy] {
                    started.release();
                    if (busy)
                        std::this_thread::sleep_for(300ms);
                });
            }
        }
        started.acquire(6);
    }
    printf("threads left: %d\n", otherThreads());
    return 0;
}
} // namespace

class TestPooledThreads : public QObject
{
    Q_OBJECT

private slots:
    void threadsHaveLeftAtExit_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("at work when the application goes") << u"busy"_s;
        QTest::newRow("idle when the application goes") << u"idle"_s;
    }

    void threadsHaveLeftAtExit()
    {
        QFETCH(QString, work);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(childOption), work});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("threads left: 0"));
    }

    // Their threads carry a name of their own, which the exit looks for.
    void threadsAreNamed()
    {
        QThreadPool pool;
        PooledThreads::own(&pool);
        QByteArray name;
        pool.start([&name] {
            QFile comm(u"/proc/thread-self/comm"_s);
            if (comm.open(QIODevice::ReadOnly))
                name = comm.readAll().trimmed();
        });
        QVERIFY(pool.waitForDone(60000));
        QCOMPARE(name, QByteArray(PooledThreads::threadName));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], childOption) == 0)
        return exitWithPools(1, argv, qstrcmp(argv[2], "busy") == 0);
    QCoreApplication app(argc, argv);
    TestPooledThreads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pooledthreads.moc"
