// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "privatemount.h"
#include "storage/imagestore.h"
#include "storage/picturetrash.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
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

// What a link holds, as written.
QString linkText(const QString &path)
{
    char text[4096] = {};
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text - 1);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(text, length));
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
        QString why;
        SCENARIO_CHECK(!ImageStore::save("picture", QStringLiteral("png"), &why));
        SCENARIO_CHECK(why ==
                       QStringLiteral("Could not write the picture in %1: Read-only file system")
                           .arg(folder()));
        SCENARIO_CHECK(everyEntry(folder()).isEmpty());
        SCENARIO_CHECK(ImageStore::allImages().isEmpty());
        return 0;
    }
    if (scenario == "full") {
        // Larger than the file system: the write fails part of the way through.
        QString why;
        SCENARIO_CHECK(
            !ImageStore::save(QByteArray(1024 * 1024, 'x'), QStringLiteral("png"), &why));
        SCENARIO_CHECK(why ==
                       QStringLiteral("Could not write the picture in %1: No space left on device")
                           .arg(folder()));
        SCENARIO_CHECK(everyEntry(folder()).isEmpty());
        const std::optional<QUrl> small = ImageStore::save("small", QStringLiteral("png"));
        SCENARIO_CHECK(small.has_value());
        SCENARIO_CHECK(readFile(small->toLocalFile()) == "small");
        SCENARIO_CHECK(everyEntry(folder()) == QStringList{small->fileName()});
        return 0;
    }
    if (scenario == "links across file systems") {
        // The home Trash is on another file system than the folder: each link is made anew
        // there, and made anew here when it is put back.
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere.png");
        SCENARIO_CHECK(writeFile(elsewhere, "target"));
        for (const QString &target : {elsewhere, QStringLiteral("nowhere.png")}) {
            const QString link = folder() + QStringLiteral("/link.png");
            SCENARIO_CHECK(QFile::link(target, link));
            QString why;
            const std::optional<PictureTrash::Trashed> trashed =
                PictureTrash::moveToTrash(QUrl::fromLocalFile(link), &why);
            SCENARIO_CHECK(trashed.has_value());
            SCENARIO_CHECK(everyEntry(folder()).isEmpty());
            SCENARIO_CHECK(linkText(trashed->inTrash) == target);
            SCENARIO_CHECK(readFile(elsewhere) == "target");
            SCENARIO_CHECK(PictureTrash::restore(*trashed, &why));
            SCENARIO_CHECK(linkText(link) == target);
            SCENARIO_CHECK(!QFileInfo::exists(trashed->inTrash) &&
                           !QFileInfo(trashed->inTrash).isSymLink());
            SCENARIO_CHECK(QFile::remove(link));
        }
        return 0;
    }
    if (scenario == "trash on the folder's own file system") {
        // Qt puts the picture into a Trash at the top of that file system; under umask 000 the
        // folders it makes there are closed again, and so is the record.
        ::umask(0);
        const std::optional<QUrl> saved = ImageStore::save("picture", QStringLiteral("png"));
        SCENARIO_CHECK(saved.has_value());
        const std::optional<PictureTrash::Trashed> trashed = PictureTrash::moveToTrash(*saved);
        SCENARIO_CHECK(trashed.has_value());
        const QString trash = QFileInfo(trashed->inTrash).absolutePath() + QStringLiteral("/..");
        SCENARIO_CHECK(QFileInfo(trash).canonicalFilePath().startsWith(folder()));
        SCENARIO_CHECK(modeOf(trash) == 0700);
        SCENARIO_CHECK(modeOf(trash + QStringLiteral("/files")) == 0700);
        SCENARIO_CHECK(modeOf(trash + QStringLiteral("/info")) == 0700);
        SCENARIO_CHECK(modeOf(trash + QStringLiteral("/info/") + saved->fileName() +
                              QStringLiteral(".trashinfo")) == 0600);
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
        // Why an entry with a picture's name is left out; empty when it is listed.
        QTest::addColumn<QString>("why");

        const QString file = QStringLiteral("file");
        QTest::newRow("upper-case png") << QStringLiteral("a.PNG") << file << true << QString();
        QTest::newRow("jpeg") << QStringLiteral("b.jpeg") << file << true << QString();
        QTest::newRow("webp") << QStringLiteral("c.webp") << file << true << QString();
        QTest::newRow("mixed-case jpg")
            << QStringLiteral("wallpaper_x.JpG") << file << true << QString();
        QTest::newRow("gif") << QStringLiteral("d.gif") << file << false << QString();
        QTest::newRow("text") << QStringLiteral("notes.txt") << file << false << QString();
        QTest::newRow("png inside the name")
            << QStringLiteral("d.png.txt") << file << false << QString();
        QTest::newRow("hidden png") << QStringLiteral(".hidden.png") << file << false << QString();
        QTest::newRow("no extension") << QStringLiteral("picture") << file << false << QString();
        QTest::newRow("name is the extension")
            << QStringLiteral("png") << file << false << QString();
        QTest::newRow("trailing dot") << QStringLiteral("e.png.") << file << false << QString();
        QTest::newRow("folder without")
            << QStringLiteral("album") << QStringLiteral("folder") << false << QString();

        // Only regular files: a tile for anything else shows nothing, or blocks its reader. What
        // is left out is said, with the reason.
        QTest::newRow("folder with extension")
            << QStringLiteral("sub.png") << QStringLiteral("folder") << false
            << QStringLiteral("a folder");
        QTest::newRow("FIFO") << QStringLiteral("f.png") << QStringLiteral("fifo") << false
                              << QStringLiteral("not a regular file");
        QTest::newRow("link to a FIFO")
            << QStringLiteral("g.png") << QStringLiteral("link to fifo") << false
            << QStringLiteral("a link to something that is not a file");
        QTest::newRow("link to a device")
            << QStringLiteral("h.png") << QStringLiteral("link to device") << false
            << QStringLiteral("a link to something that is not a file");
        QTest::newRow("link to a picture of the user's")
            << QStringLiteral("i.png") << QStringLiteral("link to file") << true << QString();
        QTest::newRow("dangling link") << QStringLiteral("j.png") << QStringLiteral("dangling")
                                       << false << QStringLiteral("a link that leads nowhere");

        // Pictures put in by hand are listed whoever can change them.
        QTest::newRow("world-writable")
            << QStringLiteral("k.png") << QStringLiteral("0666") << true << QString();
        QTest::newRow("writable by the user's own group")
            << QStringLiteral("l.png") << QStringLiteral("own group 0664") << true << QString();
        QTest::newRow("writable by a shared group")
            << QStringLiteral("m.png") << QStringLiteral("shared group 0664") << true << QString();
        QTest::newRow("readable by a shared group")
            << QStringLiteral("n.png") << QStringLiteral("shared group 0644") << true << QString();
        QTest::newRow("another user's")
            << QStringLiteral("o.png") << QStringLiteral("other user") << true << QString();
        QTest::newRow("link to another user's picture")
            << QStringLiteral("p.png") << QStringLiteral("link to other user's") << true
            << QString();
        QTest::newRow("another user's link to a picture of the user's")
            << QStringLiteral("q.png") << QStringLiteral("other user's link") << true << QString();
    }

    void listing()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, listed);
        QFETCH(QString, why);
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
        const ImageStore::Listing listing = ImageStore::list(folder());
        QCOMPARE(listing.pictures.size(), expected.size());
        const QList<ImageStore::LeftOut> leftOut =
            why.isEmpty() ? QList<ImageStore::LeftOut>{} : QList<ImageStore::LeftOut>{{name, why}};
        QCOMPARE(listing.leftOut, leftOut);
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
        QString why;
        QVERIFY(!ImageStore::save("picture", QStringLiteral("png"), &why));
        QCOMPARE(
            why,
            QStringLiteral("Could not write the picture in %1: Not a directory").arg(folder()));
        QVERIFY(ImageStore::allImages().isEmpty());
        QCOMPARE(readFile(folder()), QByteArray("not a folder"));
        QCOMPARE(everyEntry(QFileInfo(folder()).absolutePath()),
                 QStringList{QStringLiteral("Velmorra")});
    }

    // Needs no privilege and no mount namespace: a file size limit fails the write itself.
    void fileSizeLimitSaysWhy()
    {
        struct rlimit previous = {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        ::signal(SIGXFSZ, SIG_IGN);
        const auto restore = qScopeGuard([previous] {
            ::setrlimit(RLIMIT_FSIZE, &previous);
            ::signal(SIGXFSZ, SIG_DFL);
        });
        ImageStore::directory();
        struct rlimit small = previous;
        small.rlim_cur = 4;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString why;
        const std::optional<QUrl> saved =
            ImageStore::save("a picture", QStringLiteral("png"), &why);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        QVERIFY(!saved);
        QCOMPARE(why,
                 QStringLiteral("Could not write the picture in %1: File too large").arg(folder()));
        QVERIFY(everyEntry(folder()).isEmpty());
        // Without a limit the same picture is stored, and nothing is said.
        why.clear();
        QVERIFY(ImageStore::save("a picture", QStringLiteral("png"), &why));
        QCOMPARE(why, QString());
    }

    void sharedFolderIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem"); // %1 the folder, %2 where it leads, %3 the copies

        const QString ending = QStringLiteral(": they could change or replace its pictures. New "
                                              "pictures are set from a private copy in %3.");
        QTest::newRow("a folder of the user's") << QStringLiteral("own") << QString();
        QTest::newRow("a link to a folder of the user's closed to others")
            << QStringLiteral("link 0755") << QString();
        QTest::newRow("a link to a folder everybody can write")
            << QStringLiteral("link 0777")
            << QStringLiteral("The picture folder %1 leads to %2, which other users can write to") +
                   ending;
        QTest::newRow("a link to a shared temporary folder")
            << QStringLiteral("link 1777")
            << QStringLiteral("The picture folder %1 leads to %2, which other users can write to") +
                   ending;
        QTest::newRow("a link to another user's folder")
            << QStringLiteral("link other user")
            << QStringLiteral("The picture folder %1 leads to %2, which belongs to another user") +
                   ending;
        QTest::newRow("another user's folder")
            << QStringLiteral("other user")
            << QStringLiteral("The picture folder %1 belongs to another user") + ending;
    }

    void sharedFolderIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere");
        QDir(elsewhere).removeRecursively();
        const auto cleanup = qScopeGuard([&] { QDir(elsewhere).removeRecursively(); });
        if (kind.contains(QLatin1String("other user")) && ::geteuid() != 0)
            QSKIP("needs root to give a folder away");
        QVERIFY(QDir().mkpath(QFileInfo(folder()).absolutePath()));
        const QString real = kind.startsWith(QLatin1String("link")) ? elsewhere : folder();
        QVERIFY(QDir().mkpath(real));
        if (kind.startsWith(QLatin1String("link"))) {
            QVERIFY(QFile::link(elsewhere, folder()));
            const QString mode = kind.section(QLatin1Char(' '), 1);
            if (mode.startsWith(QLatin1Char('0')) || mode.startsWith(QLatin1Char('1')))
                QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), mode.toUInt(nullptr, 8)),
                         0);
        }
        if (kind.endsWith(QLatin1String("other user")))
            QCOMPARE(::chown(QFile::encodeName(real).constData(), 65534, 65534), 0);

        const QString copies =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/Velmorra/desktop");
        const QString expected =
            problem.isEmpty()
                ? QString()
                : QString(problem)
                      .replace(QStringLiteral("%1"), folder())
                      .replace(QStringLiteral("%2"), QFileInfo(elsewhere).canonicalFilePath())
                      .replace(QStringLiteral("%3"), copies);
        // What the folder is after the store has made it (and closed a folder of the user's).
        QCOMPARE(ImageStore::sharedFolderProblem(ImageStore::directory()), expected);
        QCOMPARE(ImageStore::list(folder()).folderProblem, expected);
        // Pictures are still stored and listed there.
        const std::optional<QUrl> saved = ImageStore::save("x", QStringLiteral("png"));
        QVERIFY(saved);
        QCOMPARE(ImageStore::allImages(), QList<QUrl>{*saved});
    }

    void desktopCopyIsTheUsersAlone()
    {
        const mode_t previous = ::umask(0);
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        const QString copies =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/Velmorra/desktop");
        QDir(copies).removeRecursively();
        QStringList made;
        for (const QByteArray &bytes :
             {QByteArray("one"), QByteArray("two"), QByteArray("three")}) {
            const QString name = QStringLiteral("wallpaper_%1.png").arg(QString::fromLatin1(bytes));
            const std::optional<QUrl> copy = ImageStore::desktopCopy(bytes, name);
            QVERIFY(copy);
            QCOMPARE(copy->toLocalFile(), copies + QLatin1Char('/') + name);
            QCOMPARE(readFile(copy->toLocalFile()), bytes);
            QCOMPARE(modeOf(copy->toLocalFile()), 0644);
            made << name;
            nextTick();
        }
        QCOMPARE(modeOf(copies), 0700);
        // The one the desktop may show now and the new one stay.
        QStringList expected{made.at(1), made.at(2)};
        expected.sort();
        QCOMPARE(everyEntry(copies), expected);
        QVERIFY(!ImageStore::desktopCopy("x", QStringLiteral("../escaped.png")));
    }

    // Delete on a picture that is a link moves the link, never what it leads to; Undo puts the
    // link back.
    void linkGoesToTheTrashItself_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a link to a picture elsewhere") << QStringLiteral("elsewhere");
        QTest::newRow("a link that leads nowhere") << QStringLiteral("nowhere");
        QTest::newRow("a link to another user's picture") << QStringLiteral("other user");
    }
    void linkGoesToTheTrashItself()
    {
        QFETCH(QString, target);
        if (target == QLatin1String("other user") && ::geteuid() != 0)
            QSKIP("needs root to give the picture away");
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere.png");
        QFile::remove(elsewhere);
        QVERIFY(QDir().mkpath(folder()));
        if (target != QLatin1String("nowhere"))
            QVERIFY(writeFile(elsewhere, "picture"));
        if (target == QLatin1String("other user"))
            QCOMPARE(::chown(QFile::encodeName(elsewhere).constData(), 65534, 65534), 0);
        const QString link = folder() + QStringLiteral("/it's a \"link\".png");
        QVERIFY(QFile::link(elsewhere, link));
        const QString trash =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/Trash");

        QString why;
        const std::optional<PictureTrash::Trashed> trashed =
            PictureTrash::moveToTrash(QUrl::fromLocalFile(link), &why);
        QVERIFY2(trashed, qPrintable(why));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(trashed->inTrash).absolutePath(), trash + QStringLiteral("/files"));
        QVERIFY(QFileInfo(trashed->inTrash).isSymLink());
        QCOMPARE(QFileInfo(trashed->inTrash).symLinkTarget(), elsewhere);
        if (target != QLatin1String("nowhere"))
            QCOMPARE(readFile(elsewhere), QByteArray("picture"));
        // The record the Trash's rules ask for, with the path escaped.
        const QString record = trash + QStringLiteral("/info/") +
                               QFileInfo(trashed->inTrash).fileName() +
                               QStringLiteral(".trashinfo");
        const QByteArray info = readFile(record);
        QVERIFY2(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(link, "/") +
                                 "\nDeletionDate="),
                 info.constData());
        QCOMPARE(modeOf(record), 0600);

        // A second link of the same name takes another name in the Trash.
        QVERIFY(QFile::link(elsewhere, link));
        const std::optional<PictureTrash::Trashed> again =
            PictureTrash::moveToTrash(QUrl::fromLocalFile(link), &why);
        QVERIFY2(again, qPrintable(why));
        QVERIFY(again->inTrash != trashed->inTrash);
        QVERIFY(PictureTrash::restore(*again));

        // The name is taken now: the first stays in the Trash, then goes back once it is free.
        QVERIFY(!PictureTrash::restore(*trashed, &why));
        QCOMPARE(why, QStringLiteral("another file has its name now"));
        QVERIFY(QFile::remove(link));
        QVERIFY(PictureTrash::restore(*trashed, &why));
        QCOMPARE(QFileInfo(link).symLinkTarget(), elsewhere);
        QVERIFY(!QFile::exists(record));
        QFile::remove(elsewhere);
    }

    void trashOnAnotherFileSystemIsClosedToOthers()
    {
        PrivateMount::run({folder(), QStringLiteral("tmpfs"), QStringLiteral("mode=0755")},
                          "trash on the folder's own file system");
    }

    void linksAcrossFileSystemsGoToTheTrash()
    {
        PrivateMount::run({folder(), QStringLiteral("tmpfs"), QStringLiteral("mode=0755")},
                          "links across file systems");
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
