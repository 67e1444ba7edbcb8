#include "privatemount.h"
#include "storage/imagestore.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
           QStringLiteral("/Velmorra");
}

QStringList everyEntry(const QString &path)
{
    return QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList names(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result << url.fileName();
    return result;
}

int modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool setMtime(const QString &path, qint64 secondsSinceEpoch)
{
    const struct timespec times[2] = {{secondsSinceEpoch, 0}, {secondsSinceEpoch, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// File timestamps come from a coarse clock: space creations out so their dates differ.
void nextTick()
{
    QThread::msleep(15);
}

// Scenarios that run in a child process, inside a private mount namespace where the picture
// folder is a freshly mounted file system.
int runInMountedFolder(const QByteArray &scenario)
{
    if (scenario == "read-only") {
        SCENARIO_CHECK(!ImageStore::save("picture", QStringLiteral("png")));
        SCENARIO_CHECK(everyEntry(folder()).isEmpty());
        SCENARIO_CHECK(ImageStore::allImages().isEmpty());
        return 0;
    }
    if (scenario == "full") {
        // Larger than the file system: the write fails part of the way through.
        SCENARIO_CHECK(!ImageStore::save(QByteArray(1024 * 1024, 'x'), QStringLiteral("png")));
        SCENARIO_CHECK(everyEntry(folder()).isEmpty());
        const std::optional<QUrl> small = ImageStore::save("small", QStringLiteral("png"));
        SCENARIO_CHECK(small.has_value());
        SCENARIO_CHECK(readFile(small->toLocalFile()) == "small");
        SCENARIO_CHECK(everyEntry(folder()) == QStringList{small->fileName()});
        return 0;
    }
    if (scenario == "no-birth-time") {
        struct statx info = {};
        SCENARIO_CHECK(
            ::statx(AT_FDCWD, QFile::encodeName(folder()).constData(), 0, STATX_BTIME, &info) == 0);
        SCENARIO_CHECK(!(info.stx_mask & STATX_BTIME));
        // Created in the order a, b, c; modified in the order b, c, a.
        const qint64 base = 1'700'000'000;
        const QStringList order{QStringLiteral("a.png"), QStringLiteral("b.png"),
                                QStringLiteral("c.png")};
        const QList<qint64> mtimes{base + 30, base + 10, base + 20};
        for (int i = 0; i < order.size(); ++i) {
            const QString path = folder() + QLatin1Char('/') + order.at(i);
            SCENARIO_CHECK(writeFile(path, "x"));
            SCENARIO_CHECK(setMtime(path, mtimes.at(i)));
        }
        SCENARIO_CHECK(names(ImageStore::allImages()) ==
                       (QStringList{QStringLiteral("a.png"), QStringLiteral("c.png"),
                                    QStringLiteral("b.png")}));
        SCENARIO_CHECK(ImageStore::creationDate(folder() + QStringLiteral("/b.png")) ==
                       QDateTime::fromSecsSinceEpoch(base + 10));
        return 0;
    }
    fprintf(stderr, "unknown scenario %s\n", scenario.constData());
    return 2;
}

} // namespace

class TestImageStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(folder().startsWith(QDir::homePath() + QLatin1Char('/')) &&
                     QDir::homePath() == qEnvironmentVariable("HOME") &&
                     QDir::homePath().contains(QStringLiteral("velmorra-test")),
                 "run inside tests/support/test-session.sh");
    }

    void init()
    {
        QFile::remove(folder());
        QDir(folder()).removeRecursively();
    }

    void emptyHistoryMakesFolder()
    {
        QVERIFY(ImageStore::allImages().isEmpty());
        QVERIFY(QFileInfo(folder()).isDir());
        QCOMPARE(ImageStore::directory(), folder());
        // Removed while the app runs: the next listing makes it again, also when it was given
        // the folder's path before.
        const QString given = ImageStore::directory();
        QVERIFY(QDir(folder()).removeRecursively());
        QVERIFY(ImageStore::pictures(given).isEmpty());
        QVERIFY(QFileInfo(folder()).isDir());
    }

    void listing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("listed");

        const QString file = QStringLiteral("file");
        QTest::newRow("upper-case png") << QStringLiteral("a.PNG") << file << true;
        QTest::newRow("jpeg") << QStringLiteral("b.jpeg") << file << true;
        QTest::newRow("webp") << QStringLiteral("c.webp") << file << true;
        QTest::newRow("mixed-case jpg") << QStringLiteral("wallpaper_x.JpG") << file << true;
        QTest::newRow("gif") << QStringLiteral("d.gif") << file << false;
        QTest::newRow("text") << QStringLiteral("notes.txt") << file << false;
        QTest::newRow("png inside the name") << QStringLiteral("d.png.txt") << file << false;
        QTest::newRow("hidden png") << QStringLiteral(".hidden.png") << file << false;
        QTest::newRow("no extension") << QStringLiteral("picture") << file << false;
        QTest::newRow("name is the extension") << QStringLiteral("png") << file << false;
        QTest::newRow("trailing dot") << QStringLiteral("e.png.") << file << false;
        QTest::newRow("folder without")
            << QStringLiteral("album") << QStringLiteral("folder") << false;

        // Only regular files: a tile for anything else shows nothing, or blocks its reader.
        QTest::newRow("folder with extension")
            << QStringLiteral("sub.png") << QStringLiteral("folder") << false;
        QTest::newRow("FIFO") << QStringLiteral("f.png") << QStringLiteral("fifo") << false;
        QTest::newRow("link to a FIFO")
            << QStringLiteral("g.png") << QStringLiteral("link to fifo") << false;
        QTest::newRow("link to a device")
            << QStringLiteral("h.png") << QStringLiteral("link to device") << false;
        QTest::newRow("link to a picture of the user's")
            << QStringLiteral("i.png") << QStringLiteral("link to file") << true;
        QTest::newRow("dangling link")
            << QStringLiteral("j.png") << QStringLiteral("dangling") << false;

        // Only what the user alone can change.
        QTest::newRow("world-writable")
            << QStringLiteral("k.png") << QStringLiteral("0666") << false;
        QTest::newRow("writable by the user's own group")
            << QStringLiteral("l.png") << QStringLiteral("own group 0664") << true;
        QTest::newRow("writable by a shared group")
            << QStringLiteral("m.png") << QStringLiteral("shared group 0664") << false;
        QTest::newRow("readable by a shared group")
            << QStringLiteral("n.png") << QStringLiteral("shared group 0644") << true;
        QTest::newRow("another user's")
            << QStringLiteral("o.png") << QStringLiteral("other user") << false;
        QTest::newRow("link to another user's picture")
            << QStringLiteral("p.png") << QStringLiteral("link to other user's") << false;
        QTest::newRow("another user's link to a picture of the user's")
            << QStringLiteral("q.png") << QStringLiteral("other user's link") << false;
    }

    void listing()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, listed);
        const QString path = folder() + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(path);
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere.png");
        QFile::remove(elsewhere);
        QVERIFY(QDir().mkpath(folder()));

        // Another user and a group the user is not alone in, where root can make them.
        const bool root = ::geteuid() == 0;
        const uid_t nobody = 65534;
        const gid_t nogroup = 65534;
        if ((kind.contains(QLatin1String("other user")) ||
             kind.contains(QLatin1String("shared"))) &&
            !root)
            QSKIP("needs root to give files away");

        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind.startsWith(QLatin1String("link to")) || kind == QLatin1String("dangling") ||
                   kind == QLatin1String("other user's link")) {
            QString target = elsewhere;
            if (kind == QLatin1String("link to fifo"))
                QCOMPARE(::mkfifo(QFile::encodeName(elsewhere).constData(), 0600), 0);
            else if (kind == QLatin1String("link to device"))
                target = QStringLiteral("/dev/zero");
            else if (kind != QLatin1String("dangling"))
                QVERIFY(writeFile(elsewhere, "x"));
            if (kind == QLatin1String("link to other user's"))
                QCOMPARE(::chown(QFile::encodeName(elsewhere).constData(), nobody, nogroup), 0);
            QVERIFY(QFile::link(target, path));
            if (kind == QLatin1String("other user's link"))
                QCOMPARE(::lchown(native.constData(), nobody, nogroup), 0);
        } else {
            QVERIFY(writeFile(path, "x"));
            mode_t mode = 0644;
            if (kind == QLatin1String("0666"))
                mode = 0666;
            else if (kind.endsWith(QLatin1String("0664")))
                mode = 0664;
            if (kind.startsWith(QLatin1String("shared group")))
                QCOMPARE(::chown(native.constData(), ::geteuid(), nogroup), 0);
            if (kind == QLatin1String("other user"))
                QCOMPARE(::chown(native.constData(), nobody, nogroup), 0);
            QCOMPARE(::chmod(native.constData(), mode), 0);
        }

        const QList<QUrl> expected =
            listed ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{};
        QCOMPARE(ImageStore::allImages(), expected);
        // One file taken in by itself (a picture just stored) follows the same rules.
        const std::optional<ImageStore::Picture> single =
            ImageStore::picture(QUrl::fromLocalFile(path));
        QCOMPARE(single.has_value(), listed);
        if (single)
            QCOMPARE(single->created, ImageStore::pictures().constFirst().created);
    }

    // Nothing the app makes lets another user change or add a picture, whatever the umask.
    void neverWritableByOthers()
    {
        const mode_t previous = ::umask(0);
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        QDir(QFileInfo(folder()).absolutePath()).removeRecursively();
        const std::optional<QUrl> saved = ImageStore::save("picture", QStringLiteral("png"));
        QVERIFY(saved);
        QCOMPARE(modeOf(folder()), 0755);
        QCOMPARE(modeOf(QFileInfo(folder()).absolutePath()), 0755);
        QCOMPARE(modeOf(saved->toLocalFile()), 0644);

        // A folder an older release left open is closed again; a stricter umask is kept.
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
        ImageStore::directory();
        QCOMPARE(modeOf(folder()), 0755);
        ::umask(077);
        const std::optional<QUrl> strict = ImageStore::save("second", QStringLiteral("jpg"));
        QVERIFY(strict);
        QCOMPARE(modeOf(strict->toLocalFile()), 0600);
    }

    void staleTemporariesAreRemoved()
    {
        QVERIFY(QDir().mkpath(folder()));
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere.part");
        QVERIFY(writeFile(elsewhere, "not ours to remove"));
        const QStringList left{QStringLiteral(".wallpaper-3k2j1.part"),
                               QStringLiteral(".wallpaper-.part")};
        const QStringList kept{QStringLiteral("wallpaper_2025-03-01_09-05-07.png"),
                               QStringLiteral(".wallpaper-3k2j1.part.png"),
                               QStringLiteral("wallpaper-3k2j1.part"),
                               QStringLiteral(".wallpaper-link.part")};
        for (const QString &name : left + kept) {
            const QString path = folder() + QLatin1Char('/') + name;
            if (name == QLatin1String(".wallpaper-link.part"))
                QVERIFY(QFile::link(elsewhere, path));
            else
                QVERIFY(writeFile(path, "half a picture"));
        }
        ImageStore::removeStaleTemporaries();
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(everyEntry(folder()), expected);
        QCOMPARE(readFile(elsewhere), QByteArray("not ours to remove"));
    }

    void saveNamesByLocalTime_data()
    {
        QTest::addColumn<QDateTime>("storedAt");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("name");

        QTest::newRow("morning jpg")
            << QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7)) << QStringLiteral("jpg")
            << QStringLiteral("wallpaper_2025-03-01_09-05-07.jpg");
        QTest::newRow("last second png")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << QStringLiteral("png")
            << QStringLiteral("wallpaper_1999-12-31_23-59-59.png");
        QTest::newRow("given in UTC, named in local time")
            << QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7)).toUTC() << QStringLiteral("png")
            << QStringLiteral("wallpaper_2025-03-01_09-05-07.png");
    }

    void saveNamesByLocalTime()
    {
        QFETCH(QDateTime, storedAt);
        QFETCH(QString, ext);
        QFETCH(QString, name);
        const QByteArray bytes("\x89PNG\r\n\x1a\n\0picture", 17);

        const std::optional<QUrl> url = ImageStore::save(bytes, ext, storedAt);
        QVERIFY(url.has_value());
        QCOMPARE(*url, QUrl::fromLocalFile(folder() + QLatin1Char('/') + name));
        QCOMPARE(readFile(url->toLocalFile()), bytes);
        // Only the picture: the temporary file it was written to is gone.
        QCOMPARE(everyEntry(folder()), QStringList{name});
    }

    void sameSecondNeverOverwrites()
    {
        const QDateTime moment(QDate(2025, 3, 1), QTime(9, 5, 7));
        QVERIFY(QDir().mkpath(folder()));
        // A picture of that name is there already, put in by hand.
        QVERIFY(writeFile(folder() + QStringLiteral("/wallpaper_2025-03-01_09-05-07.png"), "hand"));

        QStringList saved;
        for (const QByteArray &bytes :
             {QByteArray("one"), QByteArray("two"), QByteArray("three")}) {
            const std::optional<QUrl> url = ImageStore::save(bytes, QStringLiteral("png"), moment);
            QVERIFY(url.has_value());
            QCOMPARE(readFile(url->toLocalFile()), bytes);
            saved << url->fileName();
        }
        const std::optional<QUrl> jpg = ImageStore::save("jpg", QStringLiteral("jpg"), moment);
        QVERIFY(jpg.has_value());

        QCOMPARE(saved, (QStringList{QStringLiteral("wallpaper_2025-03-01_09-05-07-2.png"),
                                     QStringLiteral("wallpaper_2025-03-01_09-05-07-3.png"),
                                     QStringLiteral("wallpaper_2025-03-01_09-05-07-4.png")}));
        QCOMPARE(jpg->fileName(), QStringLiteral("wallpaper_2025-03-01_09-05-07.jpg"));
        QCOMPARE(readFile(folder() + QStringLiteral("/wallpaper_2025-03-01_09-05-07.png")),
                 QByteArray("hand"));
        QCOMPARE(everyEntry(folder()).size(), 5);
    }

    void newestFirstByCreationDate()
    {
        QVERIFY(QDir().mkpath(folder()));
        const QString byHand = folder() + QStringLiteral("/zz-by-hand.png");
        QVERIFY(writeFile(byHand, "old"));
        nextTick();
        // Names say the opposite of the order of storing.
        const auto later =
            ImageStore::save("a", QStringLiteral("png"), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
        nextTick();
        const auto latest =
            ImageStore::save("b", QStringLiteral("png"), QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        QVERIFY(later && latest);
        // Touching a file changes its modification time, not its birth.
        QVERIFY(setMtime(byHand, QDateTime::currentSecsSinceEpoch() + 3600));

        QCOMPARE(ImageStore::allImages(),
                 (QList<QUrl>{*latest, *later, QUrl::fromLocalFile(byHand)}));
        const QDateTime created = ImageStore::creationDate(latest->toLocalFile());
        QVERIFY(created.isValid());
        QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY(!ImageStore::creationDate(folder() + QStringLiteral("/missing.png")).isValid());
    }

    void dateFallsBackToModificationTime()
    {
        PrivateMount::run({folder(), QStringLiteral("ramfs"), QStringLiteral("mode=0755")},
                          "no-birth-time");
    }

    void unwritableFolder()
    {
        PrivateMount::run({folder(), QStringLiteral("tmpfs"), QStringLiteral("ro,mode=0755")},
                          "read-only");
    }

    void fullDiskLeavesNothing()
    {
        PrivateMount::run({folder(), QStringLiteral("tmpfs"), QStringLiteral("size=64k,mode=0755")},
                          "full");
    }

    void folderBlockedByFile()
    {
        QVERIFY(QDir().mkpath(QFileInfo(folder()).absolutePath()));
        QVERIFY(writeFile(folder(), "not a folder"));
        QVERIFY(!ImageStore::save("picture", QStringLiteral("png")));
        QVERIFY(ImageStore::allImages().isEmpty());
        QCOMPARE(readFile(folder()), QByteArray("not a folder"));
        QCOMPARE(everyEntry(QFileInfo(folder()).absolutePath()),
                 QStringList{QStringLiteral("Velmorra")});
    }

    void extensionCannotLeaveFolder()
    {
        QVERIFY(!ImageStore::save("x", QStringLiteral("png/../../escaped")));
        QVERIFY(everyEntry(folder()).isEmpty());
    }

    void removeDeletesAndIgnoresMissing()
    {
        const auto url = ImageStore::save("x", QStringLiteral("png"));
        QVERIFY(url);
        ImageStore::remove(*url);
        QVERIFY(!QFile::exists(url->toLocalFile()));
        ImageStore::remove(*url);
        ImageStore::remove(QUrl(QStringLiteral("https://127.0.0.1/x.png")));
        QVERIFY(ImageStore::allImages().isEmpty());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const std::optional<QByteArray> scenario = PrivateMount::scenario(argc, argv))
        return runInMountedFolder(*scenario);
    TestImageStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_imagestore.moc"
