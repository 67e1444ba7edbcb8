// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/storeevents.h"
#include "privatemount.h"
#include "storage/keychain.h"
#include "storage/legacycredentialstore.h"
#include "storage/secretservicecredentialstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using Items = QMap<QString, QByteArray>;

namespace {

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velmorra");
}

QString keyFile()
{
    return folder() + QStringLiteral("/keys.json");
}

int modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// An in-memory legacy store that logs every call and what the key file held at that moment,
// optionally answering only after a delay.
class FakeStore : public LegacyCredentialStore
{
public:
    QMap<QString, QByteArray> items;
    QStringList calls;
    int delayMs = 0;

    QFuture<std::optional<QByteArray>> read(const QString &account) override
    {
        calls << QStringLiteral("read ") + account;
        std::optional<QByteArray> data;
        if (items.contains(account))
            data = items.value(account);
        return later(data);
    }

    QFuture<void> remove(const QString &account) override
    {
        const QString id = account.chopped(int(qstrlen("-api-key")));
        calls << QStringLiteral("remove ") + account + QStringLiteral(" (file: ") +
                     Keychain::load(id).value_or(QStringLiteral("-")) + QLatin1Char(')');
        items.remove(account);
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QTimer::singleShot(delayMs, [promise] { promise->finish(); });
        return promise->future();
    }

private:
    QFuture<std::optional<QByteArray>> later(const std::optional<QByteArray> &data)
    {
        auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
        promise->start();
        QTimer::singleShot(delayMs, [promise, data] {
            promise->addResult(data);
            promise->finish();
        });
        return promise->future();
    }
};

const QByteArray oldFile = R"({"gemini":"old"})";

// Runs in a child process whose key folder is a freshly mounted file system holding oldFile.
int runInMountedFolder(const QByteArray &scenario)
{
    const QStringList onlyTheFile{QStringLiteral("keys.json")};
    const auto entries = [] {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    if (scenario == "read-only") {
        // The caller hears of it, in the system's words.
        SCENARIO_CHECK(Keychain::save(QStringLiteral("new"), QStringLiteral("gemini")) ==
                       QStringLiteral("Read-only file system"));
        SCENARIO_CHECK(Keychain::remove(QStringLiteral("gemini")) ==
                       QStringLiteral("Read-only file system"));
        SCENARIO_CHECK(readFile(keyFile()) == oldFile);
        SCENARIO_CHECK(Keychain::load(QStringLiteral("gemini")) == QStringLiteral("old"));
        SCENARIO_CHECK(entries() == onlyTheFile);
        return 0;
    }
    if (scenario == "full") {
        // The new content does not fit: the old file stays whole and nothing is left over.
        SCENARIO_CHECK(
            Keychain::save(QString(64 * 1024, QLatin1Char('k')), QStringLiteral("grok")) ==
            QStringLiteral("No space left on device"));
        SCENARIO_CHECK(readFile(keyFile()) == oldFile);
        SCENARIO_CHECK(entries() == onlyTheFile);
        SCENARIO_CHECK(Keychain::save(QStringLiteral("k"), QStringLiteral("grok")).isEmpty());
        SCENARIO_CHECK(readFile(keyFile()) == R"({"gemini":"old","grok":"k"})");
        SCENARIO_CHECK(modeOf(keyFile()) == 0600);
        return 0;
    }
    fprintf(stderr, "unknown scenario %s\n", scenario.constData());
    return 2;
}

} // namespace

class TestKeychain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Permissions must not depend on a careful umask.
        ::umask(0);
        QVERIFY2(folder().startsWith(qEnvironmentVariable("XDG_DATA_HOME")),
                 "run inside tests/support/test-session.sh");
    }

    void init() { QDir(folder()).removeRecursively(); }

    void loadWithoutFileMakesPrivateFolders()
    {
        const QString base = qEnvironmentVariable("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/fresh/share")));
        const auto restore =
            qScopeGuard([&] { qputenv("XDG_DATA_HOME", QFile::encodeName(base)); });

        QCOMPARE(Keychain::load(QStringLiteral("gemini")), std::nullopt);
        QCOMPARE(modeOf(base + QStringLiteral("/fresh")), 0700);
        QCOMPARE(modeOf(base + QStringLiteral("/fresh/share")), 0700);
        QCOMPARE(modeOf(folder()), 0700);
        QVERIFY(!QFile::exists(keyFile()));
    }

    void existingOpenFolderIsTightened()
    {
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(QFile::setPermissions(folder(), QFileDevice::Permissions(0x7755)));
        Keychain::save(QStringLiteral("k"), QStringLiteral("grok"));
        QCOMPARE(modeOf(folder()), 0700);
        QCOMPARE(modeOf(keyFile()), 0600);
    }

    void saveWritesCompactSortedUtf8()
    {
        writeFile(folder() + QStringLiteral("/keys.json"), R"({ "zeta" : "other app" })");
        QSignalSpy changed(StoreEvents::instance(), &StoreEvents::keysChanged);

        Keychain::save(QStringLiteral("grok-key"), QStringLiteral("grok"));
        Keychain::save(QStringLiteral("ключ \"1\""), QStringLiteral("gemini"));

        QCOMPARE(
            readFile(keyFile()),
            QByteArray(
                "{\"gemini\":\"ключ \\\"1\\\"\",\"grok\":\"grok-key\",\"zeta\":\"other app\"}"));
        QCOMPARE(modeOf(keyFile()), 0600);
        QCOMPARE(modeOf(folder()), 0700);
        // No temporary file stays behind.
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("keys.json")});
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("grok"));
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("gemini"));
        QCOMPARE(Keychain::load(QStringLiteral("gemini")), QStringLiteral("ключ \"1\""));
        QCOMPARE(Keychain::load(QStringLiteral("openai")), std::nullopt);
    }

    void emptyKeyIsAStoredKey()
    {
        Keychain::save(QString(), QStringLiteral("openai"));
        const std::optional<QString> key = Keychain::load(QStringLiteral("openai"));
        QVERIFY(key.has_value());
        QVERIFY(key->isEmpty());
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"openai":""})"));
    }

    void removeRewritesEvenWithoutMember()
    {
        writeFile(keyFile(), "{ \"other\": \"b\",\n \"gemini\": \"a\" }\n");
        QSignalSpy changed(StoreEvents::instance(), &StoreEvents::keysChanged);

        Keychain::remove(QStringLiteral("grok"));
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"gemini":"a","other":"b"})"));
        QCOMPARE(modeOf(keyFile()), 0600);
        QCOMPARE(changed.size(), 1);

        Keychain::remove(QStringLiteral("gemini"));
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"other":"b"})"));
        QCOMPARE(Keychain::load(QStringLiteral("gemini")), std::nullopt);
    }

    void readRules_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<dir>": keys.json is a folder
        QTest::addColumn<QString>("gemini");     // "<none>": nothing stored

        const QString none = QStringLiteral("<none>");
        QTest::newRow("object of strings")
            << QByteArray(R"({"gemini":"g","grok":"k"})") << QStringLiteral("g");
        QTest::newRow("other members only") << QByteArray(R"({"x":"y"})") << none;
        QTest::newRow("empty file") << QByteArray() << none;
        QTest::newRow("not JSON") << QByteArray("gemini=g") << none;
        QTest::newRow("cut short") << QByteArray(R"({"gemini":"g")") << none;
        QTest::newRow("array") << QByteArray(R"(["g"])") << none;
        QTest::newRow("string") << QByteArray(R"("g")") << none;
        QTest::newRow("one numeric member") << QByteArray(R"({"gemini":"g","grok":5})") << none;
        QTest::newRow("one null member") << QByteArray(R"({"gemini":"g","x":null})") << none;
        QTest::newRow("nested object") << QByteArray(R"({"gemini":{"k":"g"}})") << none;
        QTest::newRow("not UTF-8") << QByteArray("{\"gemini\":\"g\xff\"}") << none;
        QTest::newRow("unreadable") << QByteArray("<dir>") << none;
    }

    void readRules()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, gemini);
        if (content == "<dir>")
            QVERIFY(QDir().mkpath(keyFile()));
        else
            writeFile(keyFile(), content);

        const std::optional<QString> loaded = Keychain::load(QStringLiteral("gemini"));
        QCOMPARE(loaded.value_or(QStringLiteral("<none>")), gemini);
        if (gemini == QStringLiteral("<none>")) {
            QCOMPARE(Keychain::load(QStringLiteral("grok")), std::nullopt);
            QCOMPARE(Keychain::load(QStringLiteral("openai")), std::nullopt);
        }
    }

    void damagedFileIsSetAsideBeforeReplacing()
    {
        const QByteArray first = R"({"gemini":"typed by hand", "grok": 7})";
        writeFile(keyFile(), first);
        Keychain::save(QStringLiteral("new"), QStringLiteral("openai"));
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"openai":"new"})"));
        QCOMPARE(readFile(keyFile() + QStringLiteral(".damaged")), first);
        QCOMPARE(modeOf(keyFile() + QStringLiteral(".damaged")), 0600);

        // A second damaged file never replaces the first copy; delete sets aside too.
        const QByteArray second = "{\"gemini\":\"again\"";
        writeFile(keyFile(), second);
        Keychain::remove(QStringLiteral("grok"));
        QCOMPARE(readFile(keyFile()), QByteArray("{}"));
        QCOMPARE(readFile(keyFile() + QStringLiteral(".damaged")), first);
        QCOMPARE(readFile(keyFile() + QStringLiteral(".damaged-2")), second);

        // An unreadable entry is kept as well, whatever it is.
        QVERIFY(QFile::remove(keyFile()));
        QVERIFY(QDir().mkpath(keyFile() + QStringLiteral("/inside")));
        Keychain::save(QStringLiteral("k"), QStringLiteral("gemini"));
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"gemini":"k"})"));
        QVERIFY(QFileInfo(keyFile() + QStringLiteral(".damaged-3/inside")).isDir());
    }

    void specialFileInPlaceOfTheKeys_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("symbolic link to a FIFO") << QStringLiteral("link");
        QTest::newRow("file too big to be ours") << QStringLiteral("big");
    }

    // Nothing blocks or fills memory: the entry reads as damaged and is kept aside by a save.
    void specialFileInPlaceOfTheKeys()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(folder()));
        const QString fifo = QDir::homePath() + QStringLiteral("/fifo");
        QFile::remove(fifo);
        if (kind == QLatin1String("big")) {
            writeFile(keyFile(), "{\"gemini\":\"" + QByteArray(2 * 1024 * 1024, 'k') + "\"}");
        } else {
            const QString made = kind == QLatin1String("fifo") ? keyFile() : fifo;
            QCOMPARE(::mkfifo(QFile::encodeName(made).constData(), 0600), 0);
            if (kind == QLatin1String("link"))
                QVERIFY(QFile::link(fifo, keyFile()));
        }

        QFuture<std::optional<QString>> load =
            QtConcurrent::run([] { return Keychain::load(QStringLiteral("gemini")); });
        QElapsedTimer clock;
        clock.start();
        while (!load.isFinished() && clock.elapsed() < 5000)
            QTest::qWait(10);
        if (!load.isFinished()) {
            // Let the blocked read go before failing, so the test can end.
            QFile writer(kind == QLatin1String("fifo") ? keyFile() : fifo);
            QVERIFY(writer.open(QIODevice::WriteOnly));
            writer.close();
            load.waitForFinished();
            QFAIL("reading the keys waited for a writer");
        }
        QCOMPARE(load.result(), std::nullopt);

        QCOMPARE(Keychain::save(QStringLiteral("k"), QStringLiteral("gemini")), QString());
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"gemini":"k"})"));
        QVERIFY(QFileInfo(keyFile() + QStringLiteral(".damaged")).exists() ||
                QFileInfo(keyFile() + QStringLiteral(".damaged")).isSymLink());
    }

    void staleTemporariesAreRemoved()
    {
        QVERIFY(QDir().mkpath(folder()));
        writeFile(keyFile(), R"({"gemini":"kept"})");
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere");
        writeFile(elsewhere, "not ours to remove");
        const QStringList left{QStringLiteral(".keys.json.a1B2c3"),
                               QStringLiteral(".keys.json.ZZZZZZ")};
        const QStringList kept{QStringLiteral("keys.json"), QStringLiteral("keys.json.damaged"),
                               QStringLiteral(".keys.json.a1B2c3d"),
                               QStringLiteral(".keys.json.link"), QStringLiteral("notes.txt")};
        for (const QString &name : left + kept) {
            if (name == QLatin1String(".keys.json.link"))
                QVERIFY(QFile::link(elsewhere, folder() + QLatin1Char('/') + name));
            else if (name != QLatin1String("keys.json"))
                writeFile(folder() + QLatin1Char('/') + name, R"({"gemini":"every key"})");
        }

        Keychain::removeStaleTemporaries();
        QStringList entries = QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
        entries.sort();
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(entries, expected);
        QCOMPARE(readFile(elsewhere), QByteArray("not ours to remove"));
        QCOMPARE(Keychain::load(QStringLiteral("gemini")), QStringLiteral("kept"));
    }

    void emptyFileIsReplacedWithoutCopy()
    {
        writeFile(keyFile(), QByteArray());
        Keychain::save(QStringLiteral("k"), QStringLiteral("gemini"));
        QCOMPARE(readFile(keyFile()), QByteArray(R"({"gemini":"k"})"));
        QVERIFY(!QFile::exists(keyFile() + QStringLiteral(".damaged")));
    }

    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("remount");
        QTest::addColumn<QByteArray>("scenario");
        QTest::newRow("read-only")
            << QStringLiteral("mode=0700") << QStringLiteral("ro") << QByteArray("read-only");
        QTest::newRow("full") << QStringLiteral("size=8k,mode=0700") << QString()
                              << QByteArray("full");
    }

    void failedWriteKeepsOldFile()
    {
        QFETCH(QString, options);
        QFETCH(QString, remount);
        QFETCH(QByteArray, scenario);
        const QString seed = QDir::homePath() + QStringLiteral("/seed");
        QDir(seed).removeRecursively();
        writeFile(seed + QStringLiteral("/keys.json"), oldFile);
        QVERIFY(QFile::setPermissions(seed + QStringLiteral("/keys.json"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        PrivateMount::run({folder(), QStringLiteral("tmpfs"), options, seed, remount}, scenario);
    }

    // A write that stops part way, without the privileges a full file system takes: the file
    // size limit, with its signal ignored, fails the write with EFBIG once the limit is reached.
    void writeStoppedPartWayKeepsOldFile()
    {
        QVERIFY(QDir().mkpath(folder()));
        writeFile(keyFile(), oldFile);
        QVERIFY(QFile::setPermissions(keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString bigKey(64 * 1024, QLatin1Char('k'));

        rlimit before = {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        QString error;
        {
            struct sigaction ignore = {};
            struct sigaction previous = {};
            ignore.sa_handler = SIG_IGN;
            QCOMPARE(::sigaction(SIGXFSZ, &ignore, &previous), 0);
            rlimit limited = before;
            limited.rlim_cur = 4096;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            // Nothing else of this process writes files meanwhile; the limit goes before any
            // check can write a log.
            error = Keychain::save(bigKey, QStringLiteral("grok"));
            ::setrlimit(RLIMIT_FSIZE, &before);
            ::sigaction(SIGXFSZ, &previous, nullptr);
        }

        QCOMPARE(error, QStringLiteral("File too large"));
        QCOMPARE(readFile(keyFile()), oldFile);
        QCOMPARE(modeOf(keyFile()), 0600);
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                          QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("keys.json")});
        QCOMPARE(Keychain::load(QStringLiteral("gemini")), QStringLiteral("old"));
        QCOMPARE(Keychain::load(QStringLiteral("grok")), std::nullopt);

        // Without the limit the same key is written whole.
        QCOMPARE(Keychain::save(bigKey, QStringLiteral("grok")), QString());
        QCOMPARE(Keychain::load(QStringLiteral("grok")), bigKey);
        QCOMPARE(Keychain::load(QStringLiteral("gemini")), QStringLiteral("old"));
    }

    void migration_data()
    {
        QTest::addColumn<Items>("items");
        QTest::addColumn<QByteArray>("fileBefore"); // empty: no key file
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QByteArray>("fileAfter"); // "<absent>": the file was never written
        QTest::addColumn<QStringList>("itemsLeft");

        const QString readG = QStringLiteral("read gemini-api-key");
        const QString readK = QStringLiteral("read grok-api-key");
        const QString readO = QStringLiteral("read openai-api-key");

        QTest::newRow("no legacy items")
            << Items{} << QByteArray() << QStringList{readG, readG, readK, readO}
            << QByteArray("<absent>") << QStringList{};
        QTest::newRow("gemini copied, then deleted")
            << Items{{QStringLiteral("gemini-api-key"), "g-old"}} << QByteArray()
            << QStringList{readG, QStringLiteral("remove gemini-api-key (file: g-old)"), readG,
                           readK, readO}
            << QByteArray(R"({"gemini":"g-old"})") << QStringList{};
        QTest::newRow("file wins, item deleted")
            << Items{{QStringLiteral("grok-api-key"), "k-old"}} << QByteArray(R"({"grok":"mine"})")
            << QStringList{readG, readG, readK, QStringLiteral("remove grok-api-key (file: mine)"),
                           readO}
            << QByteArray(R"({"grok":"mine"})") << QStringList{};
        QTest::newRow("not UTF-8 stays")
            << Items{{QStringLiteral("openai-api-key"), "\xff\xfe"}} << QByteArray()
            << QStringList{readG, readG, readK, readO} << QByteArray("<absent>")
            << QStringList{QStringLiteral("openai-api-key")};
        QTest::newRow("all three, other accounts ignored")
            << Items{{QStringLiteral("gemini-api-key"), "g"},
                     {QStringLiteral("grok-api-key"), "k"},
                     {QStringLiteral("openai-api-key"), "o"},
                     {QStringLiteral("other-api-key"), "x"}}
            << QByteArray()
            << QStringList{readG,
                           QStringLiteral("remove gemini-api-key (file: g)"),
                           readG,
                           readK,
                           QStringLiteral("remove grok-api-key (file: k)"),
                           readO,
                           QStringLiteral("remove openai-api-key (file: o)")}
            << QByteArray(R"({"gemini":"g","grok":"k","openai":"o"})")
            << QStringList{QStringLiteral("other-api-key")};
    }

    void migration()
    {
        QFETCH(Items, items);
        QFETCH(QByteArray, fileBefore);
        QFETCH(QStringList, calls);
        QFETCH(QByteArray, fileAfter);
        QFETCH(QStringList, itemsLeft);
        for (const int delayMs : {0, 20}) {
            init();
            if (!fileBefore.isEmpty())
                writeFile(keyFile(), fileBefore);
            auto store = std::make_shared<FakeStore>();
            store->items = items;
            store->delayMs = delayMs;

            QFuture<void> future = Keychain::migrateLegacyKey(store);
            // The store answers later: the caller is never held up.
            QVERIFY(!future.isFinished());
            QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 5000);
            QCOMPARE(store->calls, calls);
            QCOMPARE(readFile(keyFile()), fileAfter);
            QCOMPARE(store->items.keys(), itemsLeft);

            // A second run finds what the first one left and changes nothing.
            store->calls.clear();
            future = Keychain::migrateLegacyKey(store);
            QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 5000);
            QCOMPARE(readFile(keyFile()), fileAfter);
            QCOMPARE(store->items.keys(), itemsLeft);
            QVERIFY(store->calls.filter(QStringLiteral("remove")).isEmpty());
        }
    }

    void migrationSavesAnnounceThemselves()
    {
        auto store = std::make_shared<FakeStore>();
        store->items = {{QStringLiteral("grok-api-key"), "k"}};
        QSignalSpy changed(StoreEvents::instance(), &StoreEvents::keysChanged);
        QFuture<void> future = Keychain::migrateLegacyKey(store);
        QTRY_VERIFY(future.isFinished());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("grok"));
    }

    // Here the session bus address leads nowhere.
    void secretServiceWithoutBusFindsNothingQuickly()
    {
        auto store = std::make_shared<SecretServiceCredentialStore>();
        QElapsedTimer clock;
        clock.start();
        QFuture<std::optional<QByteArray>> read = store->read(QStringLiteral("gemini-api-key"));
        QTRY_VERIFY_WITH_TIMEOUT(read.isFinished(), 2000);
        QCOMPARE(read.result(), std::nullopt);

        QFuture<void> migration = Keychain::migrateLegacyKey(store);
        QTRY_VERIFY_WITH_TIMEOUT(migration.isFinished(), 2000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!QFile::exists(keyFile()));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const std::optional<QByteArray> scenario = PrivateMount::scenario(argc, argv))
        return runInMountedFolder(*scenario);
    TestKeychain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keychain.moc"
