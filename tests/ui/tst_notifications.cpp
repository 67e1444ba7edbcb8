// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the app tells a notification server while no window shows its status. No tray host runs
// here, so this is also the desktop without a tray.
#include "app/advancedsettings.h"
#include "app/appdelegate.h"
#include "app/desktopnotifier.h"
#include "app/traymenu.h"
#include "app/wallpaperapp.h"
#include "base/settingsstore.h"
#include "engine/generationschedule.h"
#include "engine/wallpapermanager.h"
#include "notificationserver.h"
#include "storage/keychain.h"
#include "support/loopbackserver.h"
#include "support/recordingdesktopbackground.h"
#include "uitest.h"

#include <QAction>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace UiTest;
using namespace Qt::StringLiterals;

namespace {
const QString failureSummary = u"No new wallpaper"_s;

QByteArray geminiPicture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QJsonObject part{
        {u"inlineData"_s, QJsonObject{{u"mimeType"_s, u"image/png"_s},
                                      {u"data"_s, QString::fromLatin1(png.toBase64())}}}};
    const QJsonObject candidate{{u"content"_s, QJsonObject{{u"parts"_s, QJsonArray{part}}}}};
    return QJsonDocument(QJsonObject{{u"candidates"_s, QJsonArray{candidate}}})
        .toJson(QJsonDocument::Compact);
}

LoopbackServer::Response serviceError(const QString &message)
{
    return LoopbackServer::Response::json(
        500, QJsonDocument(QJsonObject{{u"error"_s, QJsonObject{{u"message"_s, message}}}})
                 .toJson(QJsonDocument::Compact));
}

// The tray menu's "Generate Now", as a click on it does.
bool generateFromTray(WallpaperApp &app)
{
    for (QAction *action : app.tray()->menu()->actions()) {
        if (action->text() == u"Generate Now" && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Closes the main window as its close button does, and waits until it is gone.
bool closeMainWindow(WallpaperApp &app);

// Opens the main window, and once it shows, closes it again.
bool showAndClose(WallpaperApp &app)
{
    app.openMainWindow();
    return QTest::qWaitForWindowExposed(app.mainWindow()) && closeMainWindow(app);
}

bool closeMainWindow(WallpaperApp &app)
{
    const QPointer<QQuickWindow> window = app.mainWindow();
    if (!window)
        return false;
    window->close();
    return QTest::qWaitFor([&] { return !window; });
}
} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

private:
    NotificationServer *notifications = new NotificationServer;
    LoopbackServer *gemini = nullptr;

    // Notifications that came in since `before` were counted; the no-tray notice, which the
    // first closing of a window brings here, only where a test looks for it.
    QList<NotificationServer::Notification> since(qsizetype before, bool withNotice = false) const
    {
        QList<NotificationServer::Notification> shown = notifications->notifications().mid(before);
        if (!withNotice)
            shown.removeIf([](const NotificationServer::Notification &n) {
                return n.summary == WallpaperApp::noTraySummary();
            });
        return shown;
    }
    int countSince(qsizetype before, bool withNotice = false) const
    {
        return int(since(before, withNotice).size());
    }
    bool waitForMore(qsizetype before, int count, bool withNotice = false) const
    {
        return QTest::qWaitFor([&] { return countSince(before, withNotice) >= count; }, 15000);
    }

    // A key, a prompt and the loopback service; the shell itself has no window open.
    std::unique_ptr<WallpaperApp> readyApp(RecordingDesktopBackground **desktop = nullptr)
    {
        Keychain::save(u"key"_s, u"gemini"_s);
        SettingsStore::setValue(u"apiBaseUrl_gemini"_s, gemini->baseUrl());
        auto app = makeApp(desktop);
        app->manager()->setPrompt(u"a lake at dawn"_s);
        return app;
    }

    static bool runEnds(WallpaperApp &app)
    {
        return QTest::qWaitFor([&] { return !app.manager()->isLoading(); }, 15000);
    }

private slots:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QVERIFY(notifications->start());
    }
    void init()
    {
        resetStores();
        notifications->setCapabilities({u"actions"_s, u"body"_s});
        gemini = new LoopbackServer(this);
    }
    void cleanup()
    {
        delete gemini;
        gemini = nullptr;
    }
    void cleanupTestCase() { delete notifications; }

    void failedRunWithoutWindowIsNotified_data()
    {
        QTest::addColumn<bool>("fromTimer");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<bool>("serviceFails");
        QTest::addColumn<QString>("body");
        QTest::newRow("tray, service error")
            << false << true << true << u"API error: content policy"_s;
        QTest::newRow("tray, the desktop refuses")
            << false << true << false << u"Failed: the test's desktop refuses"_s;
        QTest::newRow("timer, missing key")
            << true << false << false << u"Missing Gemini API key — open Settings (Ctrl+,)"_s;
        QTest::newRow("timer, service error")
            << true << true << true << u"API error: content policy"_s;
    }
    void failedRunWithoutWindowIsNotified()
    {
        QFETCH(bool, fromTimer);
        QFETCH(bool, withKey);
        QFETCH(bool, serviceFails);
        QFETCH(QString, body);
        RecordingDesktopBackground *desktop = nullptr;
        auto app = readyApp(&desktop);
        desktop->log->answer = DesktopOutcome::failure(u"the test's desktop refuses"_s);
        if (!withKey)
            Keychain::remove(u"gemini"_s);
        gemini->setHandler([&](const LoopbackServer::Request &) {
            return serviceFails ? serviceError(u"content policy"_s)
                                : LoopbackServer::Response::json(200, geminiPicture());
        });
        const qsizetype before = notifications->notifications().size();

        if (fromTimer) {
            app->manager()->schedule()->setMinuteLength(std::chrono::milliseconds(100));
            app->manager()->setIntervalMinutes(1);
            app->manager()->setAutoEnabled(true);
        } else {
            QVERIFY(generateFromTray(*app));
        }
        QVERIFY(waitForMore(before, 1));
        app->manager()->setAutoEnabled(false);

        const NotificationServer::Notification shown = since(before).first();
        QCOMPARE(shown.appName, u"Velmorra"_s);
        QCOMPARE(shown.appIcon, QStringLiteral(VELMORRA_APP_ID));
        QCOMPARE(shown.summary, failureSummary);
        QCOMPARE(shown.body, body);
        // The status line says the same, once a run the timer started meanwhile is over.
        QVERIFY(runEnds(*app));
        QCOMPARE(app->manager()->status(), body);
        QVERIFY(shown.actions.size() == 2 && shown.actions.first() == u"default");
        QCOMPARE(shown.hints.value(u"desktop-entry"_s).toString(), QStringLiteral(VELMORRA_APP_ID));
        QCOMPARE(shown.expireTimeout, -1);
    }

    // A shown main window says it itself; a success is told only when asked for.
    void onlyWhatNoWindowShowsIsNotified()
    {
        auto app = readyApp();
        gemini->enqueue(serviceError(u"while the window shows it"_s));
        gemini->enqueue(LoopbackServer::Response::json(200, geminiPicture()));
        gemini->enqueue(serviceError(u"with the window closed"_s));
        gemini->enqueue(LoopbackServer::Response::json(200, geminiPicture()));
        const qsizetype before = notifications->notifications().size();

        app->openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        QVERIFY(generateFromTray(*app));
        QVERIFY(runEnds(*app));
        QCOMPARE(app->manager()->status(), u"API error: while the window shows it"_s);
        QVERIFY(closeMainWindow(*app));

        QVERIFY(!AdvancedSettings::notifiesOnSuccess());
        QVERIFY(generateFromTray(*app));
        QVERIFY(runEnds(*app));
        QCOMPARE(app->manager()->status(), u"Wallpaper set!"_s);

        QVERIFY(generateFromTray(*app));
        QVERIFY(waitForMore(before, 1));
        // Only the last of the three: had the others been sent, they would have come first.
        QCOMPARE(countSince(before), 1);
        QCOMPARE(since(before).first().body, u"API error: with the window closed"_s);

        // The Advanced tab's switch, as the settings window sets it.
        AdvancedSettings choices(app->manager()->providerChoice());
        QSignalSpy switched(&choices, &AdvancedSettings::notifyOnSuccessChanged);
        choices.setNotifyOnSuccess(true);
        QCOMPARE(switched.size(), 1);
        QVERIFY(choices.notifyOnSuccess());
        QVERIFY(generateFromTray(*app));
        QVERIFY(waitForMore(before, 2));
        QCOMPARE(since(before).last().summary, u"New wallpaper"_s);
        QCOMPARE(since(before).last().body, u"Wallpaper set!"_s);
    }

    // velmorra --generate, as the running app takes it.
    void generateRequest_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("told"); // empty: a run starts, and nothing is told yet
        QTest::newRow("ready") << u"a lake"_s << true << QString();
        QTest::newRow("no prompt") << QString() << true << WallpaperApp::noPromptText();
        QTest::newRow("no key") << u"a lake"_s << false
                                << u"Missing Gemini API key — open Settings (Ctrl+,)"_s;
    }
    void generateRequest()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, withKey);
        QFETCH(QString, told);
        auto app = readyApp();
        app->manager()->setPrompt(prompt);
        if (!withKey)
            Keychain::remove(u"gemini"_s);
        gemini->enqueue(LoopbackServer::Response::neverAnswer());
        const qsizetype before = notifications->notifications().size();

        app->generateOnRequest();
        if (told.isEmpty()) {
            QVERIFY(app->manager()->isLoading());
            QVERIFY(gemini->waitForRequests(1));
            // Asked again while it runs: that run is the answer, and nothing changes.
            QSignalSpy statuses(app->manager(), &WallpaperManager::statusChanged);
            app->generateOnRequest();
            QCOMPARE(statuses.size(), 0);
            QVERIFY(app->manager()->isLoading());
            return;
        }
        QVERIFY(!app->manager()->isLoading());
        QCOMPARE(app->manager()->status(), told);
        QVERIFY(app->manager()->isError());
        QVERIFY(waitForMore(before, 1));
        QCOMPARE(since(before).first().summary, failureSummary);
        QCOMPARE(since(before).first().body, told);
        QCOMPARE(gemini->requestCount(), 0);
    }

    void clickOpensTheMainWindow()
    {
        auto app = readyApp();
        gemini->enqueue(serviceError(u"quota used up"_s));
        const qsizetype before = notifications->notifications().size();
        QVERIFY(generateFromTray(*app));
        QVERIFY(waitForMore(before, 1));
        QVERIFY(!app->mainWindow());

        const uint id = since(before).first().id;
        // The click comes once the app has the server's answer, as it would from a user.
        QTRY_VERIFY_WITH_TIMEOUT(app->notifier()->isShowing(id), 15000);
        notifications->invokeAction(id, u"default"_s, u"token-1"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app->mainWindow() && app->mainWindow()->isVisible(), 15000);
        // Closed by the click, as servers do.
        QTRY_VERIFY(!app->notifier()->isShowing(id));
        // The window shows the same words.
        QCOMPARE(item(app->mainWindow(), u"statusText"_s)->property("text").toString(),
                 u"API error: quota used up"_s);
    }

    // A retired model: the notification names the one to use and switches to it in one press,
    // without opening a window; the next run asks for it.
    void retiredModelIsOneButtonAway()
    {
        auto app = readyApp();
        gemini->enqueue(LoopbackServer::Response::json(
            404, R"({"error":{"code":404,"message":"models/gemini-2.5-flash-image is not found )"
                 R"(for API version v1beta, or is not supported for generateContent.",)"
                 R"("status":"NOT_FOUND"}})"));
        const qsizetype before = notifications->notifications().size();
        QVERIFY(generateFromTray(*app));
        QVERIFY(waitForMore(before, 1));

        const NotificationServer::Notification shown = since(before).first();
        QCOMPARE(shown.summary, failureSummary);
        QVERIFY(
            shown.body.endsWith(u"\ngemini-2.5-flash-image is no longer offered by Gemini — use "
                                u"gemini-3.1-flash-image"_s));
        QCOMPARE(shown.actions, (QStringList{u"default"_s, u"Open Velmorra"_s, u"offered"_s,
                                             u"Use gemini-3.1-flash-image"_s}));
        QTRY_VERIFY_WITH_TIMEOUT(app->notifier()->isShowing(shown.id), 15000);
        notifications->invokeAction(shown.id, u"offered"_s);
        QTRY_COMPARE_WITH_TIMEOUT(SettingsStore::string(u"selectedModel_gemini"_s),
                                  u"gemini-3.1-flash-image"_s, 15000);
        QVERIFY(!app->mainWindow());

        gemini->clearRequests();
        gemini->enqueue(LoopbackServer::Response::json(200, geminiPicture()));
        QVERIFY(runEnds(*app));
        QVERIFY(generateFromTray(*app));
        QVERIFY(gemini->waitForRequests(1, 15000));
        QCOMPARE(gemini->requests().constFirst().path,
                 QByteArray("/v1beta/models/gemini-3.1-flash-image:generateContent"));
        QVERIFY(runEnds(*app));
    }

    // Each one takes the place of the one before: a failing schedule leaves one.
    void eachReplacesTheOneBefore()
    {
        auto app = readyApp();
        gemini->enqueue(serviceError(u"first"_s));
        gemini->enqueue(serviceError(u"second"_s));
        const qsizetype before = notifications->notifications().size();
        QVERIFY(generateFromTray(*app));
        QVERIFY(waitForMore(before, 1));
        QVERIFY(generateFromTray(*app));
        QVERIFY(waitForMore(before, 2));
        const auto shown = since(before);
        QCOMPARE(shown.at(0).replacesId, 0u);
        QCOMPARE(shown.at(1).replacesId, shown.at(0).id);
        QCOMPARE(shown.at(1).body, u"API error: second"_s);
    }

    // A service's words are shown as they are written, never read as markup: a link or a
    // picture in them is not followed.
    void markupIsShownAsText_data()
    {
        QTest::addColumn<bool>("serverReadsMarkup");
        QTest::newRow("server reads markup") << true;
        QTest::newRow("plain server") << false;
    }
    void markupIsShownAsText()
    {
        QFETCH(bool, serverReadsMarkup);
        if (serverReadsMarkup)
            notifications->setCapabilities({u"actions"_s, u"body"_s, u"body-markup"_s});
        const QString message =
            uR"(<a href="http://example.com/x">see</a> & <img src="http://example.com/p.png"/>)"_s;
        auto app = readyApp();
        gemini->enqueue(serviceError(message));
        const qsizetype before = notifications->notifications().size();
        QVERIFY(generateFromTray(*app));
        QVERIFY(waitForMore(before, 1));
        const QString status = u"API error: "_s + message;
        QCOMPARE(since(before).first().body, serverReadsMarkup ? status.toHtmlEscaped() : status);
        QCOMPARE(DesktopNotifier::body(u"a <b>"_s, u"c & d"_s, true), u"a &lt;b&gt;\nc &amp; d"_s);
        QCOMPARE(DesktopNotifier::body(u"a <b>"_s, QString(), false), u"a <b>"_s);
    }

    // No tray here: closing the window would leave an app nobody can see.
    void withoutTrayClosingTheWindowSaysOnce()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        {
            auto app = readyApp();
            gemini->enqueue(serviceError(u"after the notice"_s));
            const qsizetype before = notifications->notifications().size();
            QVERIFY(showAndClose(*app));
            QVERIFY(waitForMore(before, 1, true));
            const NotificationServer::Notification notice = since(before, true).first();
            // The server shows the app's name already: the summary does not repeat it.
            QCOMPARE(notice.appName, u"Velmorra"_s);
            QCOMPARE(notice.summary, u"Still running, without a tray icon"_s);
            QCOMPARE(notice.body, WallpaperApp::noTrayText());
            QVERIFY(notice.body.contains(u"start Velmorra again"_s));
            QVERIFY(notice.body.contains(u"velmorra --quit"_s));
            QVERIFY(notice.body.contains(u"AppIndicator and KStatusNotifierItem Support"_s));
            // It offers a way out.
            QCOMPARE(notice.actions.mid(2), (QStringList{u"offered"_s, u"Quit"_s}));

            // Clicking it brings the window back; closed again, nothing more is said.
            QTRY_VERIFY_WITH_TIMEOUT(app->notifier()->isShowing(notice.id), 15000);
            notifications->invokeAction(notice.id, u"default"_s);
            QTRY_VERIFY_WITH_TIMEOUT(app->mainWindow() && app->mainWindow()->isVisible(), 15000);
            QVERIFY(closeMainWindow(*app));
            QVERIFY(generateFromTray(*app));
            QVERIFY(waitForMore(before, 2, true));
            QCOMPARE(since(before, true).size(), 2);
            QCOMPARE(since(before, true).last().body, u"API error: after the notice"_s);
        }
        {
            // Its "Quit" ends the app, as the tray's would.
            SettingsStore::setValue(u"noTrayNoticeShown"_s, false);
            auto app = readyApp();
            const qsizetype before = notifications->notifications().size();
            QVERIFY(showAndClose(*app));
            QVERIFY(waitForMore(before, 1, true));
            const NotificationServer::Notification notice = since(before, true).first();
            QTRY_VERIFY_WITH_TIMEOUT(app->notifier()->isShowing(notice.id), 15000);
            QVERIFY(!app->appDelegate()->shouldReallyQuit());
            notifications->invokeAction(notice.id, u"offered"_s);
            QTRY_VERIFY_WITH_TIMEOUT(app->appDelegate()->shouldReallyQuit(), 15000);
            SettingsStore::setValue(u"noTrayNoticeShown"_s, true);
        }
        // Nor by the next start of the app.
        auto again = readyApp();
        gemini->enqueue(serviceError(u"after the next start"_s));
        const qsizetype before = notifications->notifications().size();
        QVERIFY(showAndClose(*again));
        QVERIFY(generateFromTray(*again));
        QVERIFY(waitForMore(before, 1, true));
        QCOMPARE(since(before, true).first().body, u"API error: after the next start"_s);
    }

    // With no notification server either, a dialog says it, once.
    void withoutNotificationServerTheNoticeIsADialog()
    {
        notifications->stop();
        auto app = makeApp();
        QVERIFY(showAndClose(*app));
        QTRY_VERIFY_WITH_TIMEOUT(app->noTrayDialog() && app->noTrayDialog()->isVisible(), 15000);
        QCOMPARE(app->noTrayDialog()->text(), WallpaperApp::noTraySummary());
        QCOMPARE(app->noTrayDialog()->informativeText(), WallpaperApp::noTrayText());
        QVERIFY(!app->noTrayDialog()->isModal());
        QVERIFY(app->noTrayDialog()->findChild<QPushButton *>(u"noTrayQuitButton"_s));
        const QPointer<QMessageBox> dialog = app->noTrayDialog();
        dialog->accept();
        QTRY_VERIFY(!dialog);

        QVERIFY(showAndClose(*app));
        // Answers come back in the order of the calls: once this one's is in, a notice sent at
        // the close would have had its answer too.
        bool answered = false;
        app->notifier()->notify(u"marker"_s, u"marker"_s, {}, {}, [&](bool) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
        QVERIFY(!app->noTrayDialog());
        QVERIFY(notifications->start());
    }
};

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
