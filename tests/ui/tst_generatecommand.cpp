// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// velmorra --generate, as a key binding runs it: the real binary against a running one, or with
// none running; what the app then tells reaches the notification server on the test bus.
#include "app/singleinstance.h"
#include "app/wallpaperapp.h"
#include "base/settingsstore.h"
#include "notificationserver.h"
#include "storage/keychain.h"
#include "support/endprocesses.h"
#include "support/loopbackserver.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestGenerateCommand : public QObject
{
    Q_OBJECT

private:
    NotificationServer *notifications = new NotificationServer;
    LoopbackServer *gemini = nullptr;
    QList<QProcess *> launched;

    QProcess *launch(const QStringList &arguments)
    {
        auto *process = new QProcess(this);
        launched.append(process);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(VELMORRA_BINARY), arguments);
        return process;
    }

    // The app in the tray, as at login, once it takes requests; null when it does not come up.
    QProcess *launchInTray()
    {
        QProcess *app = launch({u"--background"_s});
        const bool up =
            QTest::qWaitFor([] { return QFileInfo::exists(SingleInstance::socketName()); }, 60000);
        return up ? app : nullptr;
    }

    // The exit code of a launch that ends; the event loop runs meanwhile.
    int exitCodeOf(const QStringList &arguments)
    {
        QProcess *process = launch(arguments);
        if (!QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, 60000) ||
            process->exitStatus() != QProcess::NormalExit)
            return -1;
        return process->exitCode();
    }

    // The settings the app reads at start-up: written out before it starts.
    void prepare(const QString &prompt, bool withKey)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, u"Velmorra"_s,
                           u"Velmorra"_s);
        settings.clear();
        settings.setValue(u"lastPrompt"_s, prompt);
        settings.setValue(u"apiBaseUrl_gemini"_s, gemini->baseUrl());
        settings.sync();
        if (withKey)
            QVERIFY(Keychain::save(u"key"_s, u"gemini"_s).isEmpty());
        else
            Keychain::remove(u"gemini"_s);
    }

    QStringList bodiesSince(qsizetype before) const
    {
        QStringList bodies;
        for (const auto &n : notifications->notifications().mid(before))
            bodies.append(n.body);
        return bodies;
    }

private slots:
    void initTestCase() { QVERIFY(notifications->start()); }
    void init()
    {
        gemini = new LoopbackServer(this);
        gemini->setHandler([](const LoopbackServer::Request &) {
            return LoopbackServer::Response::json(500,
                                                  R"({"error":{"message":"quota used up"}})"_ba);
        });
    }
    // No process outlives its test.
    void cleanup()
    {
        endProcesses(launched);
        delete gemini;
        gemini = nullptr;
    }
    void cleanupTestCase() { delete notifications; }

    void startsTheAppOrReachesIt()
    {
        prepare(u"a lake at dawn"_s, true);
        const qsizetype before = notifications->notifications().size();

        // None runs: this one stays, in the tray, and makes the run itself once it is up.
        QProcess *app = launch({u"--generate"_s});
        QVERIFY(gemini->waitForRequests(1, 60000));
        QCOMPARE(app->state(), QProcess::Running);
        QVERIFY(gemini->requests().first().body.contains("a lake at dawn"));
        // Its failure, with no window open, is told.
        QVERIFY(notifications->waitForNotifications(int(before) + 1, 30000));
        QCOMPARE(bodiesSince(before), QStringList{u"API error: quota used up"_s});

        // A later one reaches it and ends at once, with 0.
        QCOMPARE(exitCodeOf({u"--generate"_s}), 0);
        QVERIFY(gemini->waitForRequests(2, 30000));
        QVERIFY(notifications->waitForNotifications(int(before) + 2, 30000));
        QCOMPARE(app->state(), QProcess::Running);
    }

    // The request reached the app even where it cannot make a run; the app says why.
    void whatCannotRunIsTold_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("told");
        QTest::newRow("no prompt") << QString() << true << WallpaperApp::noPromptText();
        QTest::newRow("no key") << u"a lake"_s << false
                                << u"Missing Gemini API key — open Settings (Ctrl+,)"_s;
    }
    void whatCannotRunIsTold()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, withKey);
        QFETCH(QString, told);
        prepare(prompt, withKey);
        QProcess *app = launchInTray();
        QVERIFY(app);
        const qsizetype before = notifications->notifications().size();
        QCOMPARE(exitCodeOf({u"--generate"_s}), 0);
        QVERIFY(notifications->waitForNotifications(int(before) + 1, 30000));
        QCOMPARE(bodiesSince(before), QStringList{told});
        QCOMPARE(notifications->notifications().last().summary, u"No new wallpaper"_s);
        QCOMPARE(gemini->requestCount(), 0);
        QCOMPARE(app->state(), QProcess::Running);
    }

    // velmorra --quit ends the running app and waits for it; with none running it says so and
    // succeeds; a stopped app that cannot answer fails it, and does not quit later by surprise.
    void quitEndsTheRunningApp()
    {
        prepare(u"a lake"_s, true);
        QCOMPARE(exitCodeOf({u"--quit"_s}), 0);
        QVERIFY(!QFileInfo::exists(SingleInstance::socketName()));

        QProcess *app = launchInTray();
        QVERIFY(app);
        ::kill(pid_t(app->processId()), SIGSTOP);
        QCOMPARE(exitCodeOf({u"--quit"_s}), 1);
        ::kill(pid_t(app->processId()), SIGCONT);
        QTest::qWait(500);
        QCOMPARE(app->state(), QProcess::Running);

        QCOMPARE(exitCodeOf({u"--quit"_s}), 0);
        // Ended by the time the command returned.
        QVERIFY(app->state() == QProcess::NotRunning || app->waitForFinished(5000));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        QCOMPARE(exitCodeOf({u"--quit"_s}), 0);
    }

    // A running app that does not answer (stopped here): the launch fails, and what it asked
    // for is not done later behind its back.
    void hungAppIsReported()
    {
        prepare(u"a lake"_s, true);
        QProcess *app = launchInTray();
        QVERIFY(app);
        const qsizetype before = notifications->notifications().size();
        QCOMPARE(exitCodeOf({u"--generate"_s}), 0);
        QVERIFY(notifications->waitForNotifications(int(before) + 1, 30000));

        ::kill(pid_t(app->processId()), SIGSTOP);
        QCOMPARE(exitCodeOf({u"--generate"_s}), 1);
        ::kill(pid_t(app->processId()), SIGCONT);

        QCOMPARE(exitCodeOf({u"--generate"_s}), 0);
        QVERIFY(notifications->waitForNotifications(int(before) + 2, 30000));
        // A run for the request given up on would have come before this one's.
        QCOMPARE(gemini->requestCount(), 2);
        QCOMPARE(notifications->notifications().size(), before + 2);
    }
};

QTEST_GUILESS_MAIN(TestGenerateCommand)
#include "tst_generatecommand.moc"
