// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "base/storeevents.h"
#include "engine/generationschedule.h"
#include "engine/historymodel.h"
#include "engine/wallpapermanager.h"
#include "enginefixture.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "storage/legacycredentialstore.h"

#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace EngineFixture;

namespace {
// Keeps items in memory; the migration reads and deletes them.
class MemoryCredentialStore : public LegacyCredentialStore
{
public:
    QHash<QString, QByteArray> items;

    QFuture<std::optional<QByteArray>> read(const QString &account) override
    {
        const auto it = items.constFind(account);
        return QtFuture::makeReadyFuture(it == items.cend() ? std::optional<QByteArray>()
                                                            : std::optional<QByteArray>(*it));
    }
    QFuture<void> remove(const QString &account) override
    {
        items.remove(account);
        return QtFuture::makeReadyFuture();
    }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putPicture(const QString &name)
{
    QDir().mkpath(picturesFolder());
    QFile file(picturesFolder() + u'/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("picture");
}
} // namespace

class TestManagerState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(inTestSession()); }
    void init() { resetStores(); }

    void startsFromEmptyStore();
    void readsWhatThePreviousManagerWrote();
    void storedIntervalOfZeroOrLessGives30_data();
    void storedIntervalOfZeroOrLessGives30();
    void autoOnAtStartRunsTheSchedule();
    void switchesStoredAsNeitherOnNorOffReadAsOff();
    void promptCutOnLoadIsStoredAsCut();
    void everyAssignmentNotifiesStoresAndWrites_data();
    void everyAssignmentNotifiesStoresAndWrites();
    void derivedValuesNotifyOnWritesElsewhere_data();
    void derivedValuesNotifyOnWritesElsewhere();
    void migratesLegacyKeysAtStart();
    void deleteImageRemovesTheFileAndReloads();
    void reloadListsOffTheUiThread();
    void leftOutEntriesAreSaidOnce();
    void sharedPictureFolderIsSaidAtStart();
    void deleteImageTrashesALinkNotItsTarget();

private:
    QNetworkAccessManager m_network;
};

void TestManagerState::startsFromEmptyStore()
{
    // The folder as a user may have left it: pictures made at different times, and files and
    // folders that are no pictures.
    putPicture(u"wallpaper_2025-03-01_09-05-07.png"_s);
    QTest::qWait(20);
    putPicture(u"by-hand.jpeg"_s);
    putPicture(u"notes.txt"_s);
    putPicture(u".wallpaper-unfinished.png"_s);
    QVERIFY(QDir(picturesFolder()).mkpath(u"album"_s));
    emptySettingsStore();

    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    QSignalSpy listed(&manager, &WallpaperManager::historyListed);

    QCOMPARE(manager.prompt(), QString());
    QCOMPARE(manager.fourKEnabled(), false);
    QCOMPARE(manager.nsfwEnabled(), false);
    QCOMPARE(manager.autoEnabled(), false);
    QCOMPARE(manager.intervalMinutes(), 30);
    QVERIFY(!manager.nextFireDate().isValid());
    QCOMPARE(manager.status(), QString());
    QCOMPARE(manager.isError(), false);
    QCOMPARE(manager.isLoading(), false);

    // The two pictures, newest first, once the listing is back.
    QVERIFY(listed.wait());
    const QList<QUrl> expected{
        QUrl::fromLocalFile(picturesFolder() + u"/by-hand.jpeg"_s),
        QUrl::fromLocalFile(picturesFolder() + u"/wallpaper_2025-03-01_09-05-07.png"_s)};
    QCOMPARE(manager.history(), expected);
    QCOMPARE(rowsShown(*manager.historyModel()), expected);
    QVERIFY2(!QFile::exists(settingsFile()), "the initialiser wrote to the settings store");
}

void TestManagerState::readsWhatThePreviousManagerWrote()
{
    {
        const Manager first = makeManager(&m_network);
        first.manager->setPrompt(u"a lighthouse at dusk"_s);
        first.manager->setFourKEnabled(true);
        first.manager->setNsfwEnabled(true);
        first.manager->setIntervalMinutes(45);
        first.manager->setAutoEnabled(true);
    }
    const QByteArray written = readFile(settingsFile());
    QVERIFY(!written.isEmpty());

    const QDateTime before = QDateTime::currentDateTime();
    const Manager second = makeManager(&m_network);
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(second.manager->prompt(), u"a lighthouse at dusk"_s);
    QCOMPARE(second.manager->fourKEnabled(), true);
    QCOMPARE(second.manager->nsfwEnabled(), true);
    QCOMPARE(second.manager->intervalMinutes(), 45); // not among the options, kept all the same
    QCOMPARE(second.manager->autoEnabled(), true);
    // Left on: the schedule runs again, a full interval from the start.
    QVERIFY(second.manager->nextFireDate() >= before.addSecs(45 * 60));
    QVERIFY(second.manager->nextFireDate() <= after.addSecs(45 * 60));
    QCOMPARE(readFile(settingsFile()), written);
}

void TestManagerState::storedIntervalOfZeroOrLessGives30_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("absent") << QVariant() << qint64(30);
    QTest::newRow("zero") << QVariant(0) << qint64(30);
    QTest::newRow("minus five") << QVariant(-5) << qint64(30);
    QTest::newRow("not a number") << QVariant(u"soon"_s) << qint64(30);
    QTest::newRow("one") << QVariant(1) << qint64(1);
    QTest::newRow("beyond 32 bits") << QVariant(qint64(5'000'000'000)) << qint64(5'000'000'000);
}

void TestManagerState::storedIntervalOfZeroOrLessGives30()
{
    QFETCH(QVariant, stored);
    QFETCH(qint64, expected);
    if (stored.isValid())
        SettingsStore::setValue(u"intervalMinutes"_s, stored);
    const QByteArray written = readFile(settingsFile());

    const Manager made = makeManager(&m_network);

    QCOMPARE(made.manager->intervalMinutes(), expected);
    QCOMPARE(readFile(settingsFile()), written);
    QCOMPARE(SettingsStore::string(u"intervalMinutes"_s).has_value(), stored.isValid());
}

void TestManagerState::autoOnAtStartRunsTheSchedule()
{
    SettingsStore::setValue(u"autoEnabled"_s, true);
    SettingsStore::setValue(u"intervalMinutes"_s, 60);
    const QByteArray written = readFile(settingsFile());

    const QDateTime before = QDateTime::currentDateTime();
    const Manager made = makeManager(&m_network);
    const QDateTime after = QDateTime::currentDateTime();

    QVERIFY(made.manager->nextFireDate().isValid());
    QVERIFY(made.manager->nextFireDate() >= before.addSecs(3600));
    QVERIFY(made.manager->nextFireDate() <= after.addSecs(3600));
    QCOMPARE(readFile(settingsFile()), written);
}

// As a hand edit or another program may leave the file.
void TestManagerState::switchesStoredAsNeitherOnNorOffReadAsOff()
{
    const QString file = settingsFile();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    const QByteArray text = "[General]\nautoEnabled=@Rect(1 2 3)\nfourKEnabled=yes\n"
                            "nsfwEnabled=sometimes\nintervalMinutes=5\n";
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(out.write(text), text.size());
    }
    SettingsStore::sync();

    const Manager made = makeManager(&m_network);
    QCOMPARE(made.manager->autoEnabled(), false);
    QVERIFY(!made.manager->nextFireDate().isValid());
    QVERIFY(!made.manager->schedule()->isRunning());
    QCOMPARE(made.manager->fourKEnabled(), true);
    QCOMPARE(made.manager->nsfwEnabled(), false);
    QCOMPARE(made.manager->resolvedProviderId(), u"gemini"_s);
    QCOMPARE(readFile(settingsFile()), text);
}

void TestManagerState::promptCutOnLoadIsStoredAsCut()
{
    // Five megabytes, as a runaway paste or another program may have left it.
    const QString huge(5 * 1024 * 1024, u'x');
    SettingsStore::setValue(u"lastPrompt"_s, huge);
    QVERIFY(QFileInfo(settingsFile()).size() > huge.size());

    {
        const Manager made = makeManager(&m_network);
        QCOMPARE(made.manager->prompt().size(), WallpaperManager::maxPrompt);
        QCOMPARE(made.manager->prompt(), huge.left(WallpaperManager::maxPrompt));
    }
    // What the next start reads is what this one used, in the file itself.
    const QByteArray written = readFile(settingsFile());
    QVERIFY2(written.size() < 2 * WallpaperManager::maxPrompt, QByteArray::number(written.size()));
    QVERIFY(written.contains("lastPrompt=" + QByteArray(WallpaperManager::maxPrompt, 'x') + '\n'));
    const Manager next = makeManager(&m_network);
    QCOMPARE(next.manager->prompt(), huge.left(WallpaperManager::maxPrompt));
}

void TestManagerState::everyAssignmentNotifiesStoresAndWrites_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("derivedSignals"); // per assignment

    QTest::newRow("prompt") << QByteArray("prompt") << QVariant(u"sea"_s) << u"lastPrompt"_s << 1;
    QTest::newRow("empty prompt") << QByteArray("prompt") << QVariant(QString()) << u"lastPrompt"_s
                                  << 1;
    QTest::newRow("4K") << QByteArray("fourKEnabled") << QVariant(true) << u"fourKEnabled"_s << 1;
    QTest::newRow("NSFW") << QByteArray("nsfwEnabled") << QVariant(true) << u"nsfwEnabled"_s << 1;
    QTest::newRow("auto off") << QByteArray("autoEnabled") << QVariant(false) << u"autoEnabled"_s
                              << 0;
    QTest::newRow("interval") << QByteArray("intervalMinutes") << QVariant(qint64(30))
                              << u"intervalMinutes"_s << 0;
}

void TestManagerState::everyAssignmentNotifiesStoresAndWrites()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(int, derivedSignals);

    const Manager made = makeManager(&m_network);
    WallpaperManager *manager = made.manager.get();
    const QMetaProperty meta =
        manager->metaObject()->property(manager->metaObject()->indexOfProperty(property));
    QVERIFY(meta.isValid());

    // Bindings read the property when notified: the new value must be in place by then.
    QVariantList seenOnNotify;
    const QMetaMethod notify = meta.notifySignal();
    QSignalSpy notifications(manager, notify);
    connect(manager, &WallpaperManager::promptChanged, this,
            [&] { seenOnNotify.append(manager->prompt()); });
    connect(manager, &WallpaperManager::fourKEnabledChanged, this,
            [&] { seenOnNotify.append(manager->fourKEnabled()); });
    connect(manager, &WallpaperManager::nsfwEnabledChanged, this,
            [&] { seenOnNotify.append(manager->nsfwEnabled()); });
    connect(manager, &WallpaperManager::autoEnabledChanged, this,
            [&] { seenOnNotify.append(manager->autoEnabled()); });
    connect(manager, &WallpaperManager::intervalMinutesChanged, this,
            [&] { seenOnNotify.append(manager->intervalMinutes()); });
    QSignalSpy derived(manager, &WallpaperManager::derivedChanged);
    QStringList writes;
    const QObject context; // the store outlives this row
    connect(StoreEvents::instance(), &StoreEvents::settingChanged, &context,
            [&](const QString &written) { writes.append(written); });

    // The value equals what the manager holds already (or is the default): still every
    // assignment notifies and writes.
    QVERIFY(meta.write(manager, value));
    QVERIFY(meta.write(manager, value));

    QCOMPARE(notifications.size(), 2);
    QCOMPARE(seenOnNotify, (QVariantList{value, value}));
    QCOMPARE(writes.count(key), 2);
    QCOMPARE(derived.size(), 2 * derivedSignals);
    QCOMPARE(meta.read(manager), value);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, u"Velmorra"_s, u"Velmorra"_s);
    QCOMPARE(settings.value(key).toString(), value.toString());
}

void TestManagerState::derivedValuesNotifyOnWritesElsewhere_data()
{
    QTest::addColumn<QString>("write");

    QTest::newRow("key saved") << u"save key"_s;
    QTest::newRow("key removed") << u"remove key"_s;
    QTest::newRow("override set") << u"set providerOverride"_s;
    QTest::newRow("override removed") << u"remove providerOverride"_s;
    QTest::newRow("model chosen") << u"set selectedModel_grok"_s;
}

void TestManagerState::derivedValuesNotifyOnWritesElsewhere()
{
    QFETCH(QString, write);
    const Manager made = makeManager(&m_network);
    QSignalSpy derived(made.manager.get(), &WallpaperManager::derivedChanged);

    if (write == u"save key")
        Keychain::save(u"k"_s, u"grok"_s);
    else if (write == u"remove key")
        Keychain::remove(u"gemini"_s);
    else if (write == u"set providerOverride")
        SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    else if (write == u"remove providerOverride")
        SettingsStore::remove(u"providerOverride"_s);
    else
        SettingsStore::setValue(u"selectedModel_grok"_s, u"grok-imagine-image-pro"_s);

    QVERIFY(derived.size() >= 1);
}

void TestManagerState::migratesLegacyKeysAtStart()
{
    SettingsStore::setValue(u"nsfwEnabled"_s, true);
    auto legacy = std::make_shared<MemoryCredentialStore>();
    legacy->items.insert(u"grok-api-key"_s, "xai-legacy-key");

    const Manager made = makeManager(&m_network, legacy);
    QSignalSpy derived(made.manager.get(), &WallpaperManager::derivedChanged);

    QTRY_COMPARE(Keychain::load(u"grok"_s), std::optional<QString>(u"xai-legacy-key"_s));
    QTRY_VERIFY(legacy->items.isEmpty());
    QVERIFY(derived.size() >= 1);
    QCOMPARE(made.manager->missingKeys(), QStringList());
}

void TestManagerState::deleteImageRemovesTheFileAndReloads()
{
    putPicture(u"keep.png"_s);
    putPicture(u"drop.jpg"_s);
    const Manager made = makeManager(&m_network);
    QVERIFY(QSignalSpy(made.manager.get(), &WallpaperManager::historyListed).wait());
    QCOMPARE(made.manager->history().size(), 2);
    QSignalSpy listed(made.manager.get(), &WallpaperManager::historyListed);
    QSignalSpy historyChanged(made.manager.get(), &WallpaperManager::historyChanged);
    const QUrl drop = QUrl::fromLocalFile(picturesFolder() + u"/drop.jpg"_s);

    made.manager->deleteImage(drop);

    QVERIFY(!QFile::exists(drop.toLocalFile()));
    QCOMPARE(historyChanged.size(), 1);
    QCOMPARE(made.manager->history(),
             QList<QUrl>{QUrl::fromLocalFile(picturesFolder() + u"/keep.png"_s)});
    QCOMPARE(made.manager->historyModel()->rowCount(), 1);

    made.manager->deleteImage(drop); // gone already: nothing else changes
    QCOMPARE(made.manager->history().size(), 1);
    // Dropped without listing the folder again.
    QTest::qWait(50);
    QCOMPARE(listed.size(), 0);
}

// The listing runs off the UI thread: a reload returns at once, and the history changes when the
// listing is back. Pictures stored or dropped meanwhile are not lost to a listing that began
// before them.
void TestManagerState::reloadListsOffTheUiThread()
{
    putPicture(u"first.png"_s);
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    QSignalSpy listed(&manager, &WallpaperManager::historyListed);
    QVERIFY(listed.wait());
    QCOMPARE(manager.history().size(), 1);

    QTest::qWait(20); // later creation times
    putPicture(u"by-hand.jpg"_s);
    QTest::qWait(20);
    putPicture(u"stored.png"_s);
    listed.clear();
    manager.reloadHistory();
    QCOMPARE(manager.history().size(), 1); // not yet: the listing is under way
    // Stored by a run while the listing runs: shown at once, in its place by date.
    const QUrl stored = QUrl::fromLocalFile(picturesFolder() + u"/stored.png"_s);
    manager.addToHistory(stored);
    QCOMPARE(manager.history().first(), stored);
    QCOMPARE(manager.history().size(), 2);
    QVERIFY(listed.wait());
    QCOMPARE(listed.size(), 1);
    // The three files on disk, newest first, in the history and in the gallery's rows.
    QCOMPARE(folderEntries(), (QStringList{u"by-hand.jpg"_s, u"first.png"_s, u"stored.png"_s}));
    const QList<QUrl> newestFirst{stored, QUrl::fromLocalFile(picturesFolder() + u"/by-hand.jpg"_s),
                                  QUrl::fromLocalFile(picturesFolder() + u"/first.png"_s)};
    QTRY_COMPARE(manager.history(), newestFirst);
    QCOMPARE(rowsShown(*manager.historyModel()), newestFirst);

    // Many reloads in a row: one listing after the other, never two at once, and the last
    // state wins.
    listed.clear();
    QVERIFY(QFile::remove(stored.toLocalFile()));
    for (int i = 0; i < 20; ++i)
        manager.reloadHistory();
    QVERIFY(listed.wait());
    QCOMPARE(manager.history().size(), 2);
    QTest::qWait(50);
    QCOMPARE(listed.size(), 1);

    // What the listing would not show is not added by hand either.
    putPicture(u"notes.txt"_s);
    manager.addToHistory(QUrl::fromLocalFile(picturesFolder() + u"/notes.txt"_s));
    manager.addToHistory(QUrl::fromLocalFile(picturesFolder() + u"/missing.png"_s));
    QCOMPARE(manager.history().size(), 2);
}

// Pictures put in by hand are listed whoever can change them; what the listing leaves out is
// said beneath the status, once.
void TestManagerState::leftOutEntriesAreSaidOnce()
{
    putPicture(u"mine.png"_s);
    putPicture(u"shared.png"_s);
    QCOMPARE(::chmod(QFile::encodeName(picturesFolder() + u"/shared.png"_s).constData(), 0666), 0);
    QVERIFY(QDir().mkpath(picturesFolder() + u"/album.png"_s));
    QVERIFY(QFile::link(picturesFolder() + u"/nowhere"_s, picturesFolder() + u"/gone.jpg"_s));
    const Manager made = makeManager(&m_network);
    WallpaperManager &manager = *made.manager;
    QSignalSpy listed(&manager, &WallpaperManager::historyListed);
    QVERIFY(listed.wait());

    QCOMPARE(manager.history().size(), 2);
    QVERIFY(manager.history().contains(QUrl::fromLocalFile(picturesFolder() + u"/shared.png"_s)));
    const QString said =
        u"\u201calbum.png\u201d in the picture folder is not shown: it is a folder.\n"
        u"\u201cgone.jpg\u201d in the picture folder is not shown: it is a link that leads nowhere."_s;
    QCOMPARE(manager.status(), QString());
    QCOMPARE(manager.isError(), false);
    QCOMPARE(manager.statusDetail(), said);

    // Not again at the next listing, also once another status has replaced it.
    QSignalSpy detailChanged(&manager, &WallpaperManager::statusDetailChanged);
    manager.reloadHistory();
    QVERIFY(listed.wait());
    QCOMPARE(detailChanged.size(), 0);
    manager.setStatus(u"Wallpaper set!"_s, false);
    manager.reloadHistory();
    QVERIFY(listed.wait());
    QCOMPARE(manager.statusDetail(), QString());
    // Something new left out is said.
    QCOMPARE(::mkfifo(QFile::encodeName(picturesFolder() + u"/pipe.webp"_s).constData(), 0600), 0);
    manager.reloadHistory();
    QVERIFY(listed.wait());
    QCOMPARE(manager.status(), u"Wallpaper set!"_s);
    QCOMPARE(
        manager.statusDetail(),
        u"\u201cpipe.webp\u201d in the picture folder is not shown: it is not a regular file."_s);
}

void TestManagerState::sharedPictureFolderIsSaidAtStart()
{
    const QString shared = QDir::homePath() + u"/shared"_s;
    QVERIFY(QDir().mkpath(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    QVERIFY(QDir(picturesFolder()).removeRecursively());
    QVERIFY(QFile::link(shared, picturesFolder()));
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(picturesFolder());
        QDir(shared).removeRecursively();
    });
    putPicture(u"by-hand.png"_s);
    const Manager made = makeManager(&m_network);
    QVERIFY(QSignalSpy(made.manager.get(), &WallpaperManager::historyListed).wait());

    // Still used: its pictures are listed, and what others can do there is said beneath the
    // status, naming the folder and where it leads.
    QCOMPARE(made.manager->history(),
             QList<QUrl>{QUrl::fromLocalFile(picturesFolder() + u"/by-hand.png"_s)});
    QCOMPARE(made.manager->status(), QString());
    const QString said = made.manager->statusDetail();
    QVERIFY2(
        said.startsWith(u"The picture folder %1 leads to %2, which other users can write to"_s.arg(
            picturesFolder(), QFileInfo(shared).canonicalFilePath())),
        qPrintable(said));
    QCOMPARE(said, ImageStore::sharedFolderProblem(picturesFolder()));
}

void TestManagerState::deleteImageTrashesALinkNotItsTarget()
{
    const QString target = QDir::homePath() + u"/kept-elsewhere.png"_s;
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("picture");
    file.close();
    QVERIFY(QDir().mkpath(picturesFolder()));
    const QString link = picturesFolder() + u"/linked.png"_s;
    QVERIFY(QFile::link(target, link));
    const Manager made = makeManager(&m_network);
    QVERIFY(QSignalSpy(made.manager.get(), &WallpaperManager::historyListed).wait());
    QCOMPARE(made.manager->history(), QList<QUrl>{QUrl::fromLocalFile(link)});

    made.manager->deleteImage(QUrl::fromLocalFile(link));

    QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
    QCOMPARE(made.manager->history(), QList<QUrl>());
    QVERIFY(QFile::exists(target));
    const QString trashed = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            u"/Trash/files/linked.png"_s;
    QCOMPARE(QFileInfo(trashed).symLinkTarget(), target);
    QFile::remove(trashed);
    QFile::remove(target);
}

QTEST_MAIN(TestManagerState)
#include "tst_managerstate.moc"
