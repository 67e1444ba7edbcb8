// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "engine/modelnotice.h"
#include "engine/providerchoice.h"
#include "engine/servicemodellists.h"
#include "enginefixture.h"
#include "storage/keychain.h"
#include "storage/modellistcache.h"
#include "support/loopbackserver.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace EngineFixture;
using namespace Qt::StringLiterals;

namespace {
const QString geminiKey = u"AIza-lists-9c1b"_s;

QByteArray geminiList(const QStringList &ids)
{
    QByteArray models;
    for (const QString &id : ids) {
        if (!models.isEmpty())
            models += ',';
        models += R"({"name":"models/)" + id.toUtf8() +
                  R"(","supportedGenerationMethods":["generateContent"]})";
    }
    return R"({"models":[)" + models + "]}";
}

QByteArray openAIList(const QList<QPair<QString, QString>> &models)
{
    QByteArray data;
    for (const auto &[id, shutdown] : models) {
        if (!data.isEmpty())
            data += ',';
        data += R"({"id":")" + id.toUtf8() + R"(","object":"model","shutdown_date":)" +
                (shutdown.isEmpty() ? QByteArray("null") : '"' + shutdown.toUtf8() + '"') + '}';
    }
    return R"({"object":"list","data":[)" + data + "]}";
}

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

// The services' model lists as the engine keeps them: when they are asked for (and when not),
// what is kept of them on disk, and what is told before a run from them.
class TestModelLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savedKeyListsItsService();
    void offAsksNothing();
    void failedListKeepsWhatWasKnown();
    void damagedCacheIsReplaced();
    void asksAtMostOnceADay();
    void settingsAskAgainOnlyAfterAMinute();
    void notice_data();
    void notice();
    void firstRunWithRetiredDefault();

private:
    // Lists as they would be after a listing on `today`.
    std::unique_ptr<ServiceModelLists> listsOn(const QDate &today);

    QNetworkAccessManager *m_network = nullptr;
    LoopbackServer *m_server = nullptr;
    QDateTime m_now;
};

void TestModelLists::init()
{
    QVERIFY(inTestSession());
    resetStores();
    // These tests are about the lists: on, as for a user who never changed it.
    SettingsStore::remove(u"checkModelLists"_s);
    m_network = new QNetworkAccessManager(this);
    m_server = new LoopbackServer(this);
    for (const QString &id : {u"gemini"_s, u"grok"_s, u"openai"_s})
        SettingsStore::setValue(u"apiBaseUrl_"_s + id, m_server->baseUrl());
    m_now = QDateTime(QDate(2027, 1, 3), QTime(9, 0), Qt::UTC);
}

void TestModelLists::cleanup()
{
    delete m_server;
    delete m_network;
}

std::unique_ptr<ServiceModelLists> TestModelLists::listsOn(const QDate &today)
{
    m_now = QDateTime(today, QTime(12, 0), Qt::UTC);
    return std::make_unique<ServiceModelLists>(m_network, nullptr, std::chrono::hours(1),
                                               [this] { return m_now; });
}

void TestModelLists::savedKeyListsItsService()
{
    auto lists = listsOn(QDate(2027, 1, 3));
    QSignalSpy changed(lists.get(), &ServiceModelLists::changed);
    m_server->enqueue(LoopbackServer::Response::json(
        200, geminiList({u"gemini-3.1-flash-image"_s, u"gemini-3-pro-image"_s})));

    QCOMPARE(Keychain::save(geminiKey, u"gemini"_s), QString());
    QVERIFY(changed.wait());
    QCOMPARE(changed.first().first().toString(), u"gemini"_s);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(lists->availability(u"gemini"_s, u"gemini-3-pro-image"_s).state,
             ServiceModelLists::Availability::State::Offered);
    QCOMPARE(lists->availability(u"gemini"_s, u"gemini-2.5-flash-image"_s).state,
             ServiceModelLists::Availability::State::Gone);
    // Nothing is known of a service that was never listed.
    QCOMPARE(lists->availability(u"openai"_s, u"gpt-image-1"_s).state,
             ServiceModelLists::Availability::State::Unknown);

    // Kept for the next start: owner-only, and without the key.
    const QString path = ModelListCache::filePath();
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(QFileInfo(path).absolutePath()), mode_t(0700));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("gemini-3-pro-image"));
    QVERIFY(!stored.contains(geminiKey.toUtf8()));
    const auto again = listsOn(QDate(2027, 1, 3));
    QCOMPARE(again->entry(u"gemini"_s)->models.size(), 2);
}

void TestModelLists::offAsksNothing()
{
    m_server->enqueue(LoopbackServer::Response::json(200, geminiList({u"gemini-3-pro-image"_s})));
    ModelListCache::store(
        {{u"gemini"_s, {m_now.addDays(-2), {{u"gemini-3-pro-image"_s, {}, {}, {}}}}}});
    ServiceModelLists::setEnabled(false);
    auto lists = listsOn(QDate(2027, 1, 3));

    QCOMPARE(Keychain::save(geminiKey, u"gemini"_s), QString());
    lists->refreshForSettings();
    lists->refreshDue();
    lists->refresh(u"gemini"_s);
    QTest::qWait(300);
    QCOMPARE(m_server->requests().size(), 0);
    // What was listed before is not shown either: the pickers are as without the lists.
    QVERIFY(!lists->entry(u"gemini"_s));
    QCOMPARE(lists->availability(u"gemini"_s, u"gemini-2.5-flash-image"_s).state,
             ServiceModelLists::Availability::State::Unknown);

    // Turned on, a list older than a day is asked for at once.
    QSignalSpy changed(lists.get(), &ServiceModelLists::changed);
    ServiceModelLists::setEnabled(true);
    QVERIFY(m_server->waitForRequests(1));
}

void TestModelLists::failedListKeepsWhatWasKnown()
{
    QCOMPARE(Keychain::save(geminiKey, u"gemini"_s), QString());
    ModelListCache::store({{u"gemini"_s, {m_now, {{u"gemini-3-pro-image"_s, {}, {}, {}}}}}});
    auto lists = listsOn(QDate(2027, 1, 3));
    QSignalSpy changed(lists.get(), &ServiceModelLists::changed);
    m_server->enqueue(LoopbackServer::Response::json(
        500, R"({"error":{"code":500,"message":"Internal error encountered."}})"));

    lists->refresh(u"gemini"_s);
    QVERIFY(changed.wait());
    QCOMPARE(lists->problem(u"gemini"_s), u"API error: Internal error encountered."_s);
    QCOMPARE(lists->entry(u"gemini"_s)->models.size(), 1);
    QCOMPARE(lists->availability(u"gemini"_s, u"gemini-3-pro-image"_s).state,
             ServiceModelLists::Availability::State::Offered);

    // The next list that comes back clears the problem.
    m_server->enqueue(LoopbackServer::Response::json(200, geminiList({u"gemini-3-pro-image"_s})));
    lists->refresh(u"gemini"_s);
    QVERIFY(changed.wait());
    QCOMPARE(lists->problem(u"gemini"_s), QString());
}

void TestModelLists::damagedCacheIsReplaced()
{
    const QString path = ModelListCache::filePath();
    ModelListCache::store({});
    for (const QByteArray &damage : {QByteArray("{\"version\":1,\"services\":{\"gemini\":"),
                                     QByteArray(ModelListCache::maxFileBytes + 10, '{')}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage);
        file.close();
        QVERIFY(ModelListCache::load().isEmpty());
    }

    QCOMPARE(Keychain::save(geminiKey, u"gemini"_s), QString());
    auto lists = listsOn(QDate(2027, 1, 3));
    QSignalSpy changed(lists.get(), &ServiceModelLists::changed);
    m_server->enqueue(LoopbackServer::Response::json(200, geminiList({u"gemini-3-pro-image"_s})));
    lists->refresh(u"gemini"_s);
    QVERIFY(changed.wait());
    QCOMPARE(ModelListCache::load().value(u"gemini"_s).models.size(), 1);
}

void TestModelLists::asksAtMostOnceADay()
{
    QCOMPARE(Keychain::save(geminiKey, u"gemini"_s), QString());
    const QDateTime listed(QDate(2027, 1, 3), QTime(12, 0), Qt::UTC);
    ModelListCache::store({{u"gemini"_s, {listed, {{u"gemini-3-pro-image"_s, {}, {}, {}}}}}});
    auto lists = listsOn(QDate(2027, 1, 3));
    m_server->setHandler([](const LoopbackServer::Request &) {
        return LoopbackServer::Response::json(200, geminiList({u"gemini-3-pro-image"_s}));
    });

    m_now = listed.addSecs(23 * 3600);
    lists->refreshDue();
    QTest::qWait(200);
    QCOMPARE(m_server->requests().size(), 0);

    m_now = listed.addSecs(25 * 3600);
    QSignalSpy changed(lists.get(), &ServiceModelLists::changed);
    lists->refreshDue();
    QVERIFY(changed.wait());
    QCOMPARE(m_server->requests().size(), 1);
    // Only services with a key are asked.
    QVERIFY(m_server->requests().first().path.startsWith("/v1beta/models?"));
}

void TestModelLists::settingsAskAgainOnlyAfterAMinute()
{
    QCOMPARE(Keychain::save(u"sk-openai-5e"_s, u"openai"_s), QString());
    auto lists = listsOn(QDate(2027, 1, 3));
    QSignalSpy changed(lists.get(), &ServiceModelLists::changed);
    m_server->setHandler([](const LoopbackServer::Request &) {
        return LoopbackServer::Response::json(200, openAIList({{u"gpt-image-2"_s, QString()}}));
    });

    lists->refreshForSettings();
    QVERIFY(changed.wait());
    m_now = m_now.addSecs(30);
    lists->refreshForSettings();
    QTest::qWait(200);
    QCOMPARE(m_server->requests().size(), 1);
    m_now = m_now.addSecs(31);
    lists->refreshForSettings();
    QVERIFY(changed.wait());
    QCOMPARE(m_server->requests().size(), 2);
}

void TestModelLists::notice_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("fourK");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("action");

    const QByteArray openai = openAIList({{u"gpt-image-1"_s, u"2026-10-23"_s},
                                          {u"gpt-image-2"_s, u"2027-02-10"_s},
                                          {u"gpt-image-2.6-sunburst"_s, QString()}});
    QTest::newRow("default no longer offered")
        << u"gemini"_s << QString() << geminiList({u"gemini-3.1-flash-image"_s})
        << QDate(2027, 1, 3) << false
        << u"gemini-2.5-flash-image is no longer offered by Gemini — use gemini-3.1-flash-image"_s
        << u"gemini-3.1-flash-image"_s;
    QTest::newRow("offered") << u"gemini"_s << u"gemini-3-pro-image-preview"_s
                             << geminiList({u"gemini-3-pro-image-preview"_s}) << QDate(2027, 1, 3)
                             << false << QString() << QString();
    // Listed, but past the shutdown the list gives.
    QTest::newRow("listed past shutdown")
        << u"openai"_s << u"gpt-image-1"_s << openai << QDate(2027, 1, 3) << false
        << u"gpt-image-1 is no longer offered by OpenAI — use gpt-image-2.6-sunburst"_s
        << u"gpt-image-2.6-sunburst"_s;
    QTest::newRow("shuts down in 30 days")
        << u"openai"_s << u"gpt-image-2"_s << openai << QDate(2027, 1, 11) << false
        << u"gpt-image-2 shuts down on Feb 10, 2027 — use gpt-image-2.6-sunburst"_s
        << u"gpt-image-2.6-sunburst"_s;
    QTest::newRow("shuts down in 31 days") << u"openai"_s << u"gpt-image-2"_s << openai
                                           << QDate(2027, 1, 10) << false << QString() << QString();
    // No model the list offers for long: nothing to switch to.
    QTest::newRow("nothing to switch to")
        << u"openai"_s << u"gpt-image-2"_s << openAIList({{u"gpt-image-2"_s, u"2027-02-10"_s}})
        << QDate(2027, 2, 1) << false
        << u"gpt-image-2 shuts down on Feb 10, 2027 — choose another model in Settings."_s
        << QString();
    // OpenAI's pictures go through Gemini for 4K: Gemini's list speaks for the upscale model.
    QTest::newRow("upscale model gone")
        << u"openai"_s << u"gpt-image-2.6-sunburst"_s
        << openAIList({{u"gpt-image-2.6-sunburst"_s, QString()}}) << QDate(2027, 1, 3) << true
        << u"The 4K upscale model gemini-3-pro-image-preview is no longer offered by Gemini — use "
           u"gemini-3-pro-image"_s
        << u"gemini-3-pro-image"_s;
}

void TestModelLists::notice()
{
    QFETCH(QString, service);
    QFETCH(QString, chosen);
    QFETCH(QByteArray, list);
    QFETCH(QDate, today);
    QFETCH(bool, fourK);
    QFETCH(QString, expected);
    QFETCH(QString, action);

    ProviderChoice choice(m_network);
    if (service == u"openai")
        choice.setOverride(u"openai"_s);
    if (!chosen.isEmpty())
        QVERIFY(choice.chooseModel(service, chosen));
    auto lists = listsOn(today);
    QSignalSpy changed(lists.get(), &ServiceModelLists::changed);
    QCOMPARE(Keychain::save(u"key-"_s + service, service), QString());
    m_server->enqueue(LoopbackServer::Response::json(200, list));
    QVERIFY(changed.wait());
    if (fourK) {
        QCOMPARE(Keychain::save(geminiKey, u"gemini"_s), QString());
        m_server->enqueue(
            LoopbackServer::Response::json(200, geminiList({u"gemini-3-pro-image"_s})));
        QVERIFY(changed.wait());
    }

    const StatusDetail notice = ModelNotice::forSelection(choice.select(false, fourK), *lists);
    QCOMPARE(notice.text(), expected);
    QCOMPARE(notice.action() ? notice.action()->modelId : QString(), action);
}

void TestModelLists::firstRunWithRetiredDefault()
{
    // A new user: only a Gemini key, nothing chosen.
    const Manager made = makeManager(m_network);
    WallpaperManager &manager = *made.manager;
    QSignalSpy derived(&manager, &WallpaperManager::derivedChanged);
    m_server->enqueue(LoopbackServer::Response::json(
        200, geminiList({u"gemini-3.1-flash-image"_s, u"gemini-3-pro-image"_s})));
    QCOMPARE(Keychain::save(geminiKey, u"gemini"_s), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!manager.modelNotice().isEmpty(), 10000);

    QCOMPARE(
        manager.modelNotice(),
        u"gemini-2.5-flash-image is no longer offered by Gemini — use gemini-3.1-flash-image"_s);
    QCOMPARE(manager.modelNoticeActionLabel(), u"Use gemini-3.1-flash-image"_s);
    manager.takeModelNoticeAction();
    QCOMPARE(manager.resolvedModelId(), u"gemini-3.1-flash-image"_s);
    QCOMPARE(manager.modelNotice(), QString());

    // The run asks for the model switched to.
    m_server->enqueue(LoopbackServer::Response::json(
        200, geminiReply(QByteArray::fromHex("89504e470d0a1a0a"), u"image/png"_s)));
    manager.setPrompt(u"a fjord at dawn"_s);
    RunRecorder recorder(&manager);
    manager.generateAndSet();
    QVERIFY(recorder.waitForRunsEnded(1));
    QCOMPARE(m_server->requests().last().path,
             QByteArray("/v1beta/models/gemini-3.1-flash-image:generateContent"));
}

QTEST_MAIN(TestModelLists)
#include "tst_modellists.moc"
