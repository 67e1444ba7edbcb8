// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The channel a later launch talks to the running app on: what it passes on, and what the
// running side takes. The test process is the running app; launches are the real binary.
#include "app/singleinstance.h"
#include "base/runtimefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The real binary as a later launch, with `token` as its launcher's activation token.
std::unique_ptr<QProcess> launch(const QStringList &arguments, const QByteArray &token = {})
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (token.isNull())
        environment.remove(u"XDG_ACTIVATION_TOKEN"_s);
    else
        environment.insert(u"XDG_ACTIVATION_TOKEN"_s, QString::fromLocal8Bit(token));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QStringLiteral(VELMORRA_BINARY), arguments);
    return process;
}

// Runs the event loop, so the running side answers, until the launch has ended.
bool ended(QProcess &process)
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
}
} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT

private slots:
    void launchPassesOnItsActivationToken_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("passed");
        QTest::newRow("none") << QByteArray() << QString();
        QTest::newRow("wlroots") << "6b1c0e7f43d1e5a25c2f7b6e0d9a4c18"_ba
                                 << u"6b1c0e7f43d1e5a25c2f7b6e0d9a4c18"_s;
        QTest::newRow("GNOME") << "gnome-shell/Files/2451-0-host_TIME1234"_ba
                               << u"gnome-shell/Files/2451-0-host_TIME1234"_s;
        QTest::newRow("longest") << QByteArray(255, 'k') << QString(255, u'k');
        // Not a plain token: kept back rather than written into the request line.
        QTest::newRow("too long") << QByteArray(256, 'k') << QString();
        QTest::newRow("a space") << "abc def"_ba << QString();
        QTest::newRow("a line break") << "abc\ngenerate"_ba << QString();
        QTest::newRow("a control character") << "abc\x01"_ba << QString();
        QTest::newRow("beyond ASCII") << "t\xc3\xb6ken"_ba << QString();
    }
    void launchPassesOnItsActivationToken()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, passed);
        SingleInstance running;
        QCOMPARE(running.claim(), SingleInstance::Claim::First);
        QSignalSpy activations(&running, &SingleInstance::activationRequested);
        QSignalSpy generations(&running, &SingleInstance::generationRequested);

        const auto later = launch({}, token);
        QVERIFY(ended(*later));
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(activations.size(), 1);
        QCOMPARE(activations.first().first().toString(), passed);
        QCOMPARE(generations.size(), 0);
    }

    void generateIsAnsweredOnceTaken()
    {
        SingleInstance running;
        QCOMPARE(running.claim(), SingleInstance::Claim::First);
        QSignalSpy activations(&running, &SingleInstance::activationRequested);
        QSignalSpy generations(&running, &SingleInstance::generationRequested);
        const auto later = launch({u"--generate"_s}, "a-token"_ba);
        QVERIFY(ended(*later));
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(generations.size(), 1);
        QCOMPARE(activations.size(), 0);
    }

    // A running app that takes the connection but never answers: the launch says so.
    void unansweredGenerateFails()
    {
        SingleInstance running;
        QCOMPARE(running.claim(), SingleInstance::Claim::First);
        QSignalSpy generations(&running, &SingleInstance::generationRequested);
        const auto later = launch({u"--generate"_s});
        // Without the event loop this process answers nothing, as a hung app would not.
        QVERIFY(later->waitForFinished(60000));
        QCOMPARE(later->exitStatus(), QProcess::NormalExit);
        QCOMPARE(later->exitCode(), 1);

        // Once it runs again, what the launch gave up on stays undone; a new request is done.
        const auto next = launch({u"--generate"_s});
        QVERIFY(ended(*next));
        QCOMPARE(next->exitCode(), 0);
        QCOMPARE(generations.size(), 1);
    }

    // Where another user could have made the folder, or can write to it, they may have planted a
    // lock and a listening socket there first: the lock and socket go to a folder of the user's
    // own cache instead, and the planted socket hears nothing.
    void squattedRuntimeFolderIsNotUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("no XDG_RUNTIME_DIR, a shared temporary folder") << u"unset"_s << false;
        QTest::newRow("another user's folder") << u"other user"_s << false;
        QTest::newRow("writable by the group") << u"0770"_s << false;
        QTest::newRow("writable by everybody, sticky") << u"1777"_s << false;
        QTest::newRow("a link to a folder of the user's") << u"link"_s << false;
        QTest::newRow("a folder of the user's alone") << u"0700"_s << true;
    }
    void squattedRuntimeFolderIsNotUsed()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        if (kind == u"other user" && ::geteuid() != 0)
            QSKIP("needs root to give a folder away");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray temporary = qgetenv("TMPDIR");
        const QString base = QDir::homePath() + u"/squat"_s;
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtime);
            qputenv("TMPDIR", temporary);
            QDir(base).removeRecursively();
        });
        QDir(base).removeRecursively();
        const QString planted = base + u"/shared"_s;
        QVERIFY(QDir().mkpath(planted));
        const QString uid = QString::number(::getuid());
        QLocalServer squatter;
        QVERIFY(squatter.listen(planted + u"/velmorra-"_s + uid + u".socket"_s));
        QFile lock(planted + u"/velmorra-"_s + uid + u".lock"_s);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();

        QString folder = planted;
        const QByteArray native = QFile::encodeName(planted);
        if (kind == u"unset") {
            // The sticky temporary folder every user can write to, as /tmp is.
            QCOMPARE(::chmod(native.constData(), 01777), 0);
            // Where root can give it away, the runtime folder Qt would make there is taken too.
            if (::geteuid() == 0) {
                const QByteArray taken = native + "/runtime-root";
                QCOMPARE(::mkdir(taken.constData(), 0700), 0);
                QCOMPARE(::chown(taken.constData(), 65534, 65534), 0);
            }
            qunsetenv("XDG_RUNTIME_DIR");
            qputenv("TMPDIR", native);
        } else if (kind == u"link") {
            QCOMPARE(::chmod(native.constData(), 0700), 0);
            folder = base + u"/link"_s;
            QVERIFY(QFile::link(planted, folder));
        } else if (kind == u"other user") {
            QCOMPARE(::chmod(native.constData(), 0755), 0);
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
            QCOMPARE(::chown(QFile::encodeName(lock.fileName()).constData(), 65534, 65534), 0);
        } else {
            QCOMPARE(::chmod(native.constData(), kind.toUInt(nullptr, 8)), 0);
        }
        if (kind != u"unset")
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        const QString fallback = RuntimeFolder::fallback();
        if (!used)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(u"^Velmorra: XDG_RUNTIME_DIR .*; the instance lock and socket "
                                   u"are kept in "_s +
                                   QRegularExpression::escape(fallback) + u" instead\\.$"_s));

        SingleInstance running;
        QCOMPARE(running.claim(SingleInstance::Request::Activate, std::chrono::seconds(2)),
                 SingleInstance::Claim::First);
        QVERIFY(running.holdsLock());
        const QString expected = used ? planted : fallback;
        QCOMPARE(QFileInfo(SingleInstance::lockName()).absolutePath(), expected);
        QCOMPARE(QFileInfo(SingleInstance::socketName()).absolutePath(), expected);
        if (!used) {
            QCOMPARE(QFileInfo(fallback).permissions() & 0x0077, 0);
            QCOMPARE(QFileInfo(fallback).ownerId(), ::getuid());
        }

        // A later launch reaches this one, not the planted socket.
        QSignalSpy activations(&running, &SingleInstance::activationRequested);
        const auto later = launch({});
        QVERIFY(ended(*later));
        QCOMPARE(later->exitCode(), 0);
        QCOMPARE(activations.size(), 1);
        if (!used) {
            bool timedOut = false;
            QVERIFY(!squatter.waitForNewConnection(0, &timedOut));
            QVERIFY(!squatter.hasPendingConnections());
        }
    }

    // Request lines come from outside the app: only the known ones, whole, are taken.
    void onlyKnownRequestsAreTaken_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("activations");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("generations");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("activate") << "activate\n"_ba << 1 << QString() << 0 << "ok\n"_ba;
        QTest::newRow("activate with a token")
            << "activate tok-1_x/2\n"_ba << 1 << u"tok-1_x/2"_s << 0 << "ok\n"_ba;
        QTest::newRow("generate") << "generate\n"_ba << 0 << QString() << 1 << "ok\n"_ba;
        QTest::newRow("one request a connection")
            << "activate\ngenerate\n"_ba << 1 << QString() << 0 << "ok\n"_ba;
        QTest::newRow("unknown") << "rm -rf ~\n"_ba << 0 << QString() << 0 << QByteArray();
        QTest::newRow("generate with more")
            << "generate now\n"_ba << 0 << QString() << 0 << QByteArray();
        QTest::newRow("a token with a space")
            << "activate a b\n"_ba << 0 << QString() << 0 << QByteArray();
        QTest::newRow("a token too long") << "activate "_ba + QByteArray(300, 'k') + '\n'
                                          << 0 << QString() << 0 << QByteArray();
        QTest::newRow("no end of line, then silence")
            << "generate"_ba << 0 << QString() << 0 << QByteArray();
        QTest::newRow("a line without end")
            << QByteArray(4096, 'a') << 0 << QString() << 0 << QByteArray();
        QTest::newRow("a NUL") << "gene\0rate\n"_ba << 0 << QString() << 0 << QByteArray();
    }
    void onlyKnownRequestsAreTaken()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, activations);
        QFETCH(QString, token);
        QFETCH(int, generations);
        QFETCH(QByteArray, answer);
        SingleInstance running;
        QCOMPARE(running.claim(), SingleInstance::Claim::First);
        QSignalSpy activated(&running, &SingleInstance::activationRequested);
        QSignalSpy generated(&running, &SingleInstance::generationRequested);

        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketName());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(sent);
        QByteArray received;
        connect(&socket, &QLocalSocket::readyRead, this, [&] { received += socket.readAll(); });
        // The running side ends every connection: after its answer, or unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState, 15000);
        received += socket.readAll();
        QCOMPARE(received, answer);
        QCOMPARE(activated.size(), activations);
        if (activations)
            QCOMPARE(activated.first().first().toString(), token);
        QCOMPARE(generated.size(), generations);
    }
};

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
