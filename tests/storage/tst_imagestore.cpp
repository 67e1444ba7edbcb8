#include "privatemount.h"
#include "storage/imagestore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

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
    }

    void listing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<bool>("listed");

        QTest::newRow("upper-case png") << QStringLiteral("a.PNG") << false << true;
        QTest::newRow("jpeg") << QStringLiteral("b.jpeg") << false << true;
        QTest::newRow("webp") << QStringLiteral("c.webp") << false << true;
        QTest::newRow("mixed-case jpg") << QStringLiteral("wallpaper_x.JpG") << false << true;
        QTest::newRow("gif") << QStringLiteral("d.gif") << false << false;
        QTest::newRow("text") << QStringLiteral("notes.txt") << false << false;
        QTest::newRow("png inside the name") << QStringLiteral("d.png.txt") << false << false;
        QTest::newRow("hidden png") << QStringLiteral(".hidden.png") << false << false;
        QTest::newRow("no extension") << QStringLiteral("picture") << false << false;
        QTest::newRow("name is the extension") << QStringLiteral("png") << false << false;
        QTest::newRow("trailing dot") << QStringLiteral("e.png.") << false << false;
        QTest::newRow("folder with extension") << QStringLiteral("album.jpg") << true << true;
        QTest::newRow("folder without") << QStringLiteral("album") << true << false;
    }

    void listing()
    {
        QFETCH(QString, name);
        QFETCH(bool, isFolder);
        QFETCH(bool, listed);
        const QString path = folder() + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(isFolder ? QDir().mkpath(path) : writeFile(path, "x"));

        const QList<QUrl> expected =
            listed ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{};
        QCOMPARE(ImageStore::allImages(), expected);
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
