// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/autostartentry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(contents) == contents.size();
}

// A stand-in for the app: writes the arguments it was started with, one per line, to $RECORD.
QString recordingProgram(const QString &folder)
{
    const QString path = folder + u"/velmorra"_s;
    if (!QDir().mkpath(folder) ||
        !writeFile(path, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done "
                         ">\"$RECORD.part\" && mv \"$RECORD.part\" \"$RECORD\"\n"))
        return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000))
        return u"did not finish"_s;
    const QString output = QString::fromUtf8(tool.readAll());
    return tool.exitCode() == 0 ? output : u"exit %1: %2"_s.arg(tool.exitCode()).arg(output);
}
} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private:
    QString userEntry() const { return AutostartEntry::filePath(); }

private slots:
    void init()
    {
        QDir(QFileInfo(userEntry()).path()).removeRecursively();
        QFile::remove(QFileInfo(userEntry()).path());
        qunsetenv("XDG_CONFIG_DIRS");
    }

    void entryIsWhereDesktopsLook()
    {
        QCOMPARE(userEntry(), qEnvironmentVariable("XDG_CONFIG_HOME") +
                                  u"/autostart/" VELMORRA_APP_ID ".desktop"_s);
    }

    // What a desktop starts at login is this program with --background, whatever its path holds.
    void desktopStartsTheProgramInTheTray_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << u"bin"_s;
        QTest::newRow("spaces") << u"My Programs/Velmorra 1"_s;
        QTest::newRow("quotes and shell characters")
            << u"it's \"odd\" $HOME `id` ; a&b | (c) <d> ~e #f *?"_s;
        QTest::newRow("backslashes and percent signs") << u"back\\slash\\\\ 100% %f %%u"_s;
        QTest::newRow("newline and tab") << u"two\nlines\tand a tab"_s;
        QTest::newRow("not ASCII") << u"Bilder für Öl ✨"_s;
    }
    void desktopStartsTheProgramInTheTray()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = recordingProgram(dir.filePath(folder));
        QVERIFY(!program.isEmpty());
        const QString entry = dir.filePath(u"entry.desktop"_s);
        QVERIFY(writeFile(entry, AutostartEntry::contents(program)));

        QCOMPARE(run(u"desktop-file-validate"_s, {entry}), QString());
        // GLib reads the entry and starts it as a desktop's session manager does.
        const QString record = dir.filePath(u"record"_s);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"RECORD"_s, record);
        QCOMPARE(run(u"gio"_s, {u"launch"_s, entry}, environment), QString());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        QCOMPARE(QString::fromUtf8(readAll(record)), program + u"\n--background\n"_s);
    }

    void switchWritesAndRemovesTheEntry()
    {
        AutostartEntry autostart;
        QSignalSpy changed(&autostart, &AutostartEntry::enabledChanged);
        QVERIFY(!autostart.isEnabled());

        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(readAll(userEntry()),
                 AutostartEntry::contents(QCoreApplication::applicationFilePath()));
        QCOMPARE(autostart.error(), QString());

        autostart.setEnabled(false);
        QVERIFY(!autostart.isEnabled());
        QCOMPARE(changed.size(), 2);
        QVERIFY(!QFile::exists(userEntry()));
        // Off twice is still off, and fine.
        autostart.setEnabled(false);
        QVERIFY(!QFile::exists(userEntry()));
        QCOMPARE(autostart.error(), QString());
    }

    // Desktops' own startup tools turn entries off in the file; the switch shows them off, and
    // turning it on again starts the program once more.
    void entryTurnedOffElsewhereReadsAsOff_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("Hidden") << QByteArray("Hidden=true");
        QTest::newRow("GNOME's switch") << QByteArray("X-GNOME-Autostart-enabled=false");
        QTest::newRow("program gone") << QByteArray("TryExec=/nonexistent/velmorra");
    }
    void entryTurnedOffElsewhereReadsAsOff()
    {
        QFETCH(QByteArray, line);
        // The line takes the place of the entry's own line with that key.
        const QByteArray key = line.left(line.indexOf('=') + 1);
        QByteArray contents;
        for (const QByteArray &l :
             AutostartEntry::contents(QCoreApplication::applicationFilePath()).split('\n')) {
            if (!l.isEmpty() && !l.startsWith(key))
                contents += l + '\n';
        }
        QVERIFY(writeFile(userEntry(), contents + line + '\n'));

        AutostartEntry autostart;
        QVERIFY(!autostart.isEnabled());
        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        QVERIFY(!readAll(userEntry()).contains(line));
    }

    // An entry for every user (in XDG_CONFIG_DIRS) is overridden by a hidden one of the user's.
    void entryForEverybodyIsOverridden()
    {
        QTemporaryDir system;
        QVERIFY(system.isValid());
        qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
        QVERIFY(writeFile(system.filePath(u"autostart/" VELMORRA_APP_ID ".desktop"_s),
                          AutostartEntry::contents(u"/bin/true"_s)));

        AutostartEntry autostart;
        QVERIFY(autostart.isEnabled());
        autostart.setEnabled(false);
        QVERIFY(!autostart.isEnabled());
        QVERIFY(readAll(userEntry()).contains("\nHidden=true\n"));
        QCOMPARE(run(u"desktop-file-validate"_s, {userEntry()}), QString());

        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        QCOMPARE(readAll(userEntry()),
                 AutostartEntry::contents(QCoreApplication::applicationFilePath()));
    }

    // Under the most permissive umask the folder and the entry are the user's alone to change.
    void entryIsClosedToOthersWhateverTheUmask()
    {
        const mode_t previous = ::umask(0);
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        AutostartEntry autostart;
        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        QCOMPARE(modeOf(QFileInfo(userEntry()).path()), 0700);
        QCOMPARE(modeOf(userEntry()), 0644);
        QVERIFY(!AutostartEntry::isOpenToOthers());
        // Off writes nothing here, and the hidden entry for an entry for everybody is closed too.
        QTemporaryDir system;
        qputenv("XDG_CONFIG_DIRS", system.path().toLocal8Bit());
        QVERIFY(writeFile(system.filePath(u"autostart/" VELMORRA_APP_ID ".desktop"_s),
                          AutostartEntry::contents(u"/bin/true"_s)));
        autostart.setEnabled(false);
        QCOMPARE(modeOf(userEntry()), 0644);
    }

    // An entry someone else could have changed runs their command at the next login: it is
    // written anew from the program's own words, on or off as it read.
    void entryOpenToOthersIsReplaced_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("entry writable by everybody") << u"entry 0666"_s << true;
        QTest::newRow("entry writable by the group") << u"entry 0664"_s << true;
        QTest::newRow("folder writable by everybody") << u"folder 0777"_s << true;
        QTest::newRow("entry a link") << u"link"_s << true;
        QTest::newRow("another user's entry") << u"other user"_s << true;
        QTest::newRow("hidden entry writable by everybody") << u"hidden 0666"_s << false;
    }
    void entryOpenToOthersIsReplaced()
    {
        QFETCH(QString, how);
        QFETCH(bool, enabled);
        if (how == u"other user" && ::geteuid() != 0)
            QSKIP("needs root to give the entry away");
        const QString program = QCoreApplication::applicationFilePath();
        // What another user put there: their own command in Exec.
        QByteArray planted = AutostartEntry::contents(program).replace(
            "\nExec=", "\nExec=sh -c 'touch /tmp/owned' ; ");
        if (how.startsWith(u"hidden"))
            planted += "Hidden=true\n";
        const QString folder = QFileInfo(userEntry()).path();
        const QString elsewhere = QDir::homePath() + u"/planted.desktop"_s;
        if (how == u"link") {
            QVERIFY(writeFile(elsewhere, planted));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::link(elsewhere, userEntry()));
        } else {
            QVERIFY(writeFile(userEntry(), planted));
        }
        const QByteArray entry = QFile::encodeName(userEntry());
        const QByteArray folderName = QFile::encodeName(folder);
        if (how.endsWith(u"0666"))
            QCOMPARE(::chmod(entry.constData(), 0666), 0);
        else if (how == u"entry 0664")
            QCOMPARE(::chmod(entry.constData(), 0664), 0);
        else if (how == u"folder 0777")
            QCOMPARE(::chmod(folderName.constData(), 0777), 0);
        else if (how == u"other user")
            QCOMPARE(::chown(entry.constData(), 65534, 65534), 0);
        QVERIFY(AutostartEntry::isOpenToOthers());

        AutostartEntry autostart;
        autostart.replaceIfOpenToOthers();

        QVERIFY(!AutostartEntry::isOpenToOthers());
        QCOMPARE(autostart.isEnabled(), enabled);
        QVERIFY(!QFileInfo(userEntry()).isSymLink());
        if (enabled)
            QCOMPARE(readAll(userEntry()), AutostartEntry::contents(program));
        else
            QVERIFY(!readAll(userEntry()).contains("Exec=sh"));
        QCOMPARE(modeOf(folder) & 022, 0);
        if (QFile::exists(userEntry()))
            QCOMPARE(modeOf(userEntry()), 0644);
        // What the link led to is not written through.
        if (how == u"link")
            QCOMPARE(readAll(elsewhere), planted);
        QFile::remove(elsewhere);
        // One of the user's own, closed to others, is left as it is.
        const QByteArray before = readAll(userEntry());
        autostart.replaceIfOpenToOthers();
        QCOMPARE(readAll(userEntry()), before);
    }

    void failureIsReportedAndReadsAsOff()
    {
        // A file where the folder should be: no folder can be made (also as root).
        const QString folder = QFileInfo(userEntry()).path();
        QVERIFY(writeFile(folder, "in the way"));
        AutostartEntry autostart;
        QSignalSpy changed(&autostart, &AutostartEntry::enabledChanged);
        autostart.setEnabled(true);
        QVERIFY(!autostart.isEnabled());
        QCOMPARE(changed.size(), 1);
        QVERIFY2(autostart.error().contains(folder), qPrintable(autostart.error()));

        QVERIFY(QFile::remove(folder));
        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        QCOMPARE(autostart.error(), QString());
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
