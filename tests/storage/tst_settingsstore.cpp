// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "base/storeevents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
// Set in the environment of a child run of this program that only writes, then ends.
constexpr char kWriterVariable[] = "VELMORRA_SETTINGS_WRITER";

// Found once: opening a QSettings writes out what the process has pending.
QString settingsFile()
{
    static const QString path =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Velmorra"_s, u"Velmorra"_s)
            .fileName();
    return path;
}

// The file as another program would see it: bytes from disk, not QSettings' shared copy.
int modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray fileText()
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, u"Velmorra"_s,
                           u"Velmorra"_s);
        settings.clear();
        settings.sync();
        QFile::remove(settingsFile());
    }

    void readsBackAndAnnouncesEveryWrite();
    void booleansReadOnlyWhatMeansOnOrOff_data();
    void booleansReadOnlyWhatMeansOnOrOff();
    void writesReachTheFileFromTheEventLoopOrAtSync();
    void otherThreadsSeeTheMainThreadsWrites();
    void aProgramEndingWithoutItsEventLoopKeepsItsWrites();
    void onlyTheOwnerCanOpenThemWhateverTheUmask();
};

void TestSettingsStore::readsBackAndAnnouncesEveryWrite()
{
    QSignalSpy changed(StoreEvents::instance(), &StoreEvents::settingChanged);
    QCOMPARE(SettingsStore::string(u"intervalMinutes"_s), std::nullopt);
    QCOMPARE(SettingsStore::boolean(u"autoEnabled"_s), false);
    QCOMPARE(SettingsStore::integer(u"intervalMinutes"_s), 0);

    SettingsStore::setValue(u"autoEnabled"_s, true);
    SettingsStore::setValue(u"intervalMinutes"_s, qint64(5'000'000'000));
    QCOMPARE(SettingsStore::boolean(u"autoEnabled"_s), true);
    QCOMPARE(SettingsStore::integer(u"intervalMinutes"_s), 5'000'000'000);

    SettingsStore::remove(u"intervalMinutes"_s);
    QCOMPARE(SettingsStore::string(u"intervalMinutes"_s), std::nullopt);
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed.at(2).at(0).toString(), u"intervalMinutes"_s);
}

void TestSettingsStore::booleansReadOnlyWhatMeansOnOrOff_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");

    QTest::newRow("as written: true") << QByteArray("true") << true;
    QTest::newRow("as written: false") << QByteArray("false") << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("1.0") << QByteArray("1.0") << true;
    QTest::newRow("yes") << QByteArray("yes") << true;
    QTest::newRow("YES") << QByteArray("YES") << true;
    QTest::newRow("True") << QByteArray("True") << true;
    QTest::newRow("no") << QByteArray("no") << false;
    QTest::newRow("a rectangle") << QByteArray("@Rect(1 2 3)") << false;
    QTest::newRow("a whole rectangle") << QByteArray("@Rect(1 2 3 4)") << false;
    QTest::newRow("bytes") << QByteArray("@ByteArray(true)") << false;
    QTest::newRow("a list") << QByteArray("true, true") << false;
    QTest::newRow("garbage") << QByteArray("on-ish") << false;
    QTest::newRow("nan") << QByteArray("nan") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("absent") << QByteArray() << false;
}

// The file as a hand edit or another program left it, read as the app reads it at start.
void TestSettingsStore::booleansReadOnlyWhatMeansOnOrOff()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);
    QByteArray text = "[General]\nlastPrompt=kept\n";
    if (!line.isNull())
        text += "autoEnabled=" + line + "\n";
    QFile file(settingsFile());
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
    file.close();
    SettingsStore::sync();
    QCOMPARE(SettingsStore::string(u"lastPrompt"_s), std::optional<QString>(u"kept"_s));

    QCOMPARE(SettingsStore::boolean(u"autoEnabled"_s), expected);
    // Nothing is corrected in the file: only the reading ignores what means neither.
    QCOMPARE(fileText(), text);
}

void TestSettingsStore::writesReachTheFileFromTheEventLoopOrAtSync()
{
    SettingsStore::setValue(u"lastPrompt"_s, u"a lighthouse"_s);
    QVERIFY(!fileText().contains("lastPrompt")); // not on the keystroke itself
    QTRY_VERIFY(fileText().contains("lastPrompt=a lighthouse"));

    // Many writes in one turn of the event loop: the last one is what the file holds.
    for (const QString &prompt : {u"a"_s, u"a r"_s, u"a river"_s})
        SettingsStore::setValue(u"lastPrompt"_s, prompt);
    QVERIFY(!fileText().contains("lastPrompt=a river"));
    SettingsStore::sync();
    QVERIFY(fileText().contains("lastPrompt=a river"));

    SettingsStore::remove(u"lastPrompt"_s);
    SettingsStore::sync();
    QVERIFY(!fileText().contains("lastPrompt"));
}

void TestSettingsStore::otherThreadsSeeTheMainThreadsWrites()
{
    SettingsStore::setValue(u"providerOverride"_s, u"openai"_s);
    const std::optional<QString> seen =
        QtConcurrent::run([] { return SettingsStore::string(u"providerOverride"_s); }).result();
    QCOMPARE(seen, std::optional<QString>(u"openai"_s));

    QtConcurrent::run([] {
        SettingsStore::setValue(u"providerOverride"_s, u"grok"_s);
    }).waitForFinished();
    QCOMPARE(SettingsStore::string(u"providerOverride"_s), std::optional<QString>(u"grok"_s));
}

void TestSettingsStore::aProgramEndingWithoutItsEventLoopKeepsItsWrites()
{
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWriterVariable), u"1"_s);
    writer.setProcessEnvironment(environment);
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY(fileText().contains("lastPrompt=written at exit"));
}

// Another local user who could change the file could point a service's host, and with it the API
// key, anywhere.
void TestSettingsStore::onlyTheOwnerCanOpenThemWhateverTheUmask()
{
    const QString file = settingsFile();
    const QString folder = QFileInfo(file).absolutePath();
    const QString configHome = QFileInfo(folder).absolutePath();
    QVERIFY(QDir(configHome).removeRecursively());

    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWriterVariable), u"1"_s);
    writer.setProcessEnvironment(environment);
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.setChildProcessModifier([] { ::umask(0); });
    writer.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY(fileText().contains("lastPrompt=written at exit"));
    QCOMPARE(modeOf(configHome), 0700);
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(file), 0600);

    // Left open by an older release: closed at the next start, and rewrites keep it closed.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    writer.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(file), 0600);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kWriterVariable)) {
        SettingsStore::setValue(u"lastPrompt"_s, u"written at exit"_s);
        return 0;
    }
    settingsFile();
    TestSettingsStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsstore.moc"
