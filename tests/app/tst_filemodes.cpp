// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What every path the app makes looks like under the most permissive umask: the real code paths
// store a picture and its thumbnails, save a key (and keep a damaged key file aside), write a
// setting, turn on the start at login, take the instance lock and socket (in the runtime folder
// and in the fallback), link a picture for the desktop, make a private desktop copy and move a
// picture and a link to the Trash; the app itself starts for the tray and ends. Then the whole
// session is walked.
#include "app/autostartentry.h"
#include "app/singleinstance.h"
#include "base/runtimefolder.h"
#include "base/settingsstore.h"
#include "platform/picturelink.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "storage/picturetrash.h"
#include "storage/thumbnailcache.h"
#include "support/testpictures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
int modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString location(QStandardPaths::StandardLocation where, const QString &rest)
{
    return QStandardPaths::writableLocation(where) + u'/' + rest;
}
} // namespace

class TestFileModes : public QObject
{
    Q_OBJECT

private:
    // Paths the app made, with the mode each must have.
    QList<std::pair<QString, int>> m_made;
    mode_t m_umask = 022;

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELMORRA_TEST_SESSION"),
                 "run inside tests/support/test-session.sh");
        m_umask = ::umask(0);

        // A picture, its thumbnails, and the failure mark of one that does not decode.
        const QByteArray bytes = TestPictures::small("PNG", QColor(Qt::darkCyan).rgb(), {64, 36});
        const std::optional<QUrl> stored = ImageStore::save(bytes, u"png"_s);
        QVERIFY(stored);
        const QString picture = stored->toLocalFile();
        QVERIFY(ThumbnailCache::storeFromBytes(picture, bytes));
        const std::optional<QUrl> broken = ImageStore::save("not a picture", u"jpg"_s);
        QVERIFY(broken);
        QVERIFY(!ThumbnailCache::storeFromBytes(broken->toLocalFile(), "not a picture"));
        const QString pictures = ImageStore::directory();
        m_made << std::pair{QFileInfo(pictures).path(), 0755} << std::pair{pictures, 0755}
               << std::pair{picture, 0644};
        const QString thumbnails = ThumbnailCache::directory();
        m_made << std::pair{thumbnails, 0700} << std::pair{thumbnails + u"/normal"_s, 0700}
               << std::pair{ThumbnailCache::pathOf(picture, ThumbnailCache::Size::Large), 0600}
               << std::pair{thumbnails + u"/fail"_s, 0700};

        // A key, and a damaged key file kept aside.
        QCOMPARE(Keychain::save(u"key-1"_s, u"gemini"_s), QString());
        QFile keys(Keychain::filePath());
        QVERIFY(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        keys.write("{damaged");
        keys.close();
        QCOMPARE(Keychain::save(u"key-2"_s, u"grok"_s), QString());
        m_made << std::pair{QFileInfo(Keychain::filePath()).path(), 0700}
               << std::pair{Keychain::filePath(), 0600}
               << std::pair{Keychain::filePath() + u".damaged"_s, 0600};

        // A setting.
        SettingsStore::setValue(u"lastPrompt"_s, u"fog"_s);
        SettingsStore::sync();
        m_made << std::pair{location(QStandardPaths::GenericConfigLocation, u"Velmorra"_s), 0700}
               << std::pair{
                      location(QStandardPaths::GenericConfigLocation, u"Velmorra/Velmorra.conf"_s),
                      0600};

        // The start at login.
        AutostartEntry autostart;
        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        m_made << std::pair{QFileInfo(AutostartEntry::filePath()).path(), 0700}
               << std::pair{AutostartEntry::filePath(), 0644};

        // The instance lock and socket in the runtime folder, then in the fallback.
        {
            SingleInstance instance;
            QCOMPARE(instance.claim(SingleInstance::Request::None), SingleInstance::Claim::First);
            m_made << std::pair{SingleInstance::lockName(), 0600};
        }
        {
            const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
            qunsetenv("XDG_RUNTIME_DIR");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Velmorra: XDG_RUNTIME_DIR"_s));
            SingleInstance instance;
            QCOMPARE(instance.claim(SingleInstance::Request::None), SingleInstance::Claim::First);
            m_made << std::pair{RuntimeFolder::fallback(), 0700}
                   << std::pair{SingleInstance::lockName(), 0600};
            qputenv("XDG_RUNTIME_DIR", runtime);
        }

        // A link for the desktops that parse paths, and a private copy for the desktop.
        PictureLink links;
        QString error;
        QVERIFY2(!links.create(picture, &error).isEmpty(), qPrintable(error));
        m_made << std::pair{qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/velmorra"_s, 0700};
        const std::optional<QUrl> copy = ImageStore::desktopCopy(bytes, stored->fileName());
        QVERIFY(copy);
        m_made << std::pair{QFileInfo(copy->toLocalFile()).path(), 0700}
               << std::pair{copy->toLocalFile(), 0644};

        // A picture and a link to one go to the Trash.
        const std::optional<PictureTrash::Trashed> trashed = PictureTrash::moveToTrash(*broken);
        QVERIFY(trashed);
        const QString link = pictures + u"/linked.png"_s;
        QVERIFY(QFile::link(picture, link));
        QVERIFY(PictureTrash::moveToTrash(QUrl::fromLocalFile(link)));
        const QString trash = location(QStandardPaths::GenericDataLocation, u"Trash"_s);
        m_made << std::pair{trash, 0700} << std::pair{trash + u"/files"_s, 0700}
               << std::pair{trash + u"/info"_s, 0700}
               << std::pair{trash + u"/info/"_s + broken->fileName() + u".trashinfo"_s, 0600}
               << std::pair{trash + u"/info/linked.png.trashinfo"_s, 0600};

        // And whatever the app itself makes when it starts, up to its socket, and ends.
        // Its socket, not one an instance above left behind, says it is up.
        QFile::remove(SingleInstance::socketName());
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(VELMORRA_BINARY), {u"--background"_s});
        QVERIFY(app.waitForStarted());
        QVERIFY(QTest::qWaitFor([] { return QFileInfo(SingleInstance::socketName()).exists(); },
                                60000));
        app.terminate();
        QVERIFY(app.waitForFinished(60000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    }

    void cleanupTestCase() { ::umask(m_umask); }

    void eachPathHasItsMode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mode");
        for (const auto &[path, mode] : std::as_const(m_made)) {
            // Row names that stay the same from run to run.
            const QString shown =
                QString(path)
                    .remove(qEnvironmentVariable("VELMORRA_TEST_SESSION"))
                    .replace(QRegularExpression(u"wallpaper_[0-9_-]+"_s), u"wallpaper_<time>"_s)
                    .replace(QRegularExpression(u"[0-9a-f]{32}"_s), u"<md5>"_s);
            QTest::newRow(qPrintable(shown)) << path << mode;
        }
    }
    void eachPathHasItsMode()
    {
        QFETCH(QString, path);
        QFETCH(int, mode);
        QCOMPARE(QString::number(modeOf(path), 8), QString::number(mode, 8));
    }

    // Nothing anywhere in the session, made by whatever part of the app, is open to others.
    void nothingIsOpenToOthers()
    {
        const QString session = qEnvironmentVariable("VELMORRA_TEST_SESSION");
        QStringList open;
        int walked = 0;
        for (const QString &root : QDir(session).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDirIterator it(session + u'/' + root,
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                struct stat st = {};
                QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
                const int mode = int(st.st_mode & 07777);
                ++walked;
                bool fine = true;
                if (S_ISDIR(st.st_mode))
                    fine = mode == 0700 || mode == 0755;
                else if (S_ISREG(st.st_mode))
                    fine = mode == 0600 || mode == 0644;
                else if (!S_ISLNK(st.st_mode))
                    fine = !(mode & (S_IWGRP | S_IWOTH));
                if (!fine)
                    open << u"%1 %2"_s.arg(QString::number(mode, 8), path.mid(session.size()));
            }
        }
        QVERIFY(walked >= m_made.size());
        QCOMPARE(open, QStringList());
    }
};

QTEST_MAIN(TestFileModes)
#include "tst_filemodes.moc"
