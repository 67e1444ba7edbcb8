// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// COSMIC cannot run here: its settings files are tested against their format, with the
// background service's rules for choosing each output's picture played by the test.
#include "platform/cosmicdesktopbackground.h"
#include "platform/ronvalue.h"
#include "platformtest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace PlatformTest;

using Files = QList<std::pair<QString, QString>>; // key, RON text
using Shown = QMap<QString, QString>;             // output, picture

namespace {
const QString component = QStringLiteral("cosmic/com.system76.CosmicBackground/v1");
const QStringList outputs{"DP-1", "HDMI-A-1"};

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + component;
}

QString stateFile()
{
    return qEnvironmentVariable("XDG_STATE_HOME") + QLatin1Char('/') + component +
           QStringLiteral("/wallpapers");
}

void writeFile(const QString &path, const QString &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The service's settings library: the user's key, else the system's.
QString key(const QString &name, const QString &systemFolder)
{
    const QString user = readFile(userFolder() + QLatin1Char('/') + name);
    return user.isNull()
               ? readFile(systemFolder + QLatin1Char('/') + component + QLatin1Char('/') + name)
               : user;
}

// An entry as the service reads it (its fields are checked strictly): the picture, or null.
QString entryPicture(const QString &text, const QString &output)
{
    static const QStringList required{"output", "source", "filter_by_theme", "rotation_frequency"};
    static const QStringList optional{"filter_method", "scaling_mode", "sampling_method",
                                      "animation_settings"};
    const RonValue entry = RonValue::parse(text);
    if (entry.kind != RonValue::Kind::Struct)
        return {};
    for (const QString &name : required) {
        if (!entry.field(name))
            return {};
    }
    for (const auto &[name, value] : entry.fields) {
        if (!required.contains(name) && !optional.contains(name))
            return {};
    }
    if (entry.field("output")->stringValue() != output)
        return {};
    return entry.field("source")->stringValue(QStringLiteral("Path"));
}

// What cosmic-bg shows on each output for the settings as they are.
Shown serviceShows(const QString &systemFolder)
{
    const bool sameOnAll = RonValue::parse(key("same-on-all", systemFolder)).text != "false";
    const QString all = entryPicture(key("all", systemFolder), "all");
    QStringList listed;
    if (!sameOnAll) {
        for (const RonValue &item : RonValue::parse(key("backgrounds", systemFolder)).items)
            listed.append(item.stringValue());
    }
    Shown shown;
    for (const QString &output : outputs) {
        const QString own = listed.contains(output)
                                ? entryPicture(key("output." + output, systemFolder), output)
                                : QString();
        shown.insert(output, own.isNull() ? all : own);
    }
    return shown;
}

void recordShown(const Shown &shown)
{
    QStringList entries;
    for (auto it = shown.begin(); it != shown.end(); ++it)
        entries.append(QStringLiteral("    (%1, Path(%2)),")
                           .arg(RonValue::quoted(it.key()), RonValue::quoted(it.value())));
    writeFile(stateFile(), "[\n" + entries.join('\n') + "\n]");
}

// cosmic-bg's own default.
const QString systemAll = R"((
    output: "all",
    source: Path("/usr/share/backgrounds/cosmic/orion_nebula_nasa_heic0601a.jpg"),
    filter_by_theme: #true,
    rotation_frequency: 3600,
    filter_method: Lanczos,
    scaling_mode: Zoom,
    sampling_method: Alphanumeric,
)
)";
} // namespace

class TestCosmicDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void ronValues_data();
    void ronValues();
    void ronBroken_data();
    void ronBroken();
    void stringsCarryAnyPath();

    void setsPrimaryOutput_data();
    void setsPrimaryOutput();
    void failures_data();
    void failures();

private:
    QTemporaryDir m_dir;
    QString m_system;
    std::shared_ptr<FakeRunner> m_runner;
};

void TestCosmicDesktop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(!qEnvironmentVariable("XDG_STATE_HOME").isEmpty());
    m_system = m_dir.filePath(QStringLiteral("system"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_system));
    writeFile(m_system + '/' + component + "/all", systemAll);
}

void TestCosmicDesktop::init()
{
    QVERIFY(QDir(userFolder()).removeRecursively());
    QFile::remove(stateFile());
    m_runner = std::make_shared<FakeRunner>();
    // Our own process stands in for the running service.
    m_runner->processes = {{QCoreApplication::applicationPid(), {"cosmic-bg"}}};
}

void TestCosmicDesktop::ronValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field"); // of a struct, or empty for the value itself
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the service's default entry")
        << systemAll << "source"
        << "Path"
        << "/usr/share/backgrounds/cosmic/orion_nebula_nasa_heic0601a.jpg";
    QTest::newRow("named struct, comments, extensions")
        << "#![enable(implicit_some)]\n// a comment\nEntry( /* nested /* comment */ */ output: "
           "\"DP-1\", source: Path(\"/a\"),)"
        << "output"
        << ""
        << "DP-1";
    QTest::newRow("nested values before the field")
        << "(scaling_mode: Fit([0.1, 0.2, 0.3]), map: {\"k\": (1, 'x')}, source: Path(\"/b\"))"
        << "source"
        << "Path"
        << "/b";
    QTest::newRow("escapes") << R"((output: "a\"b\\c\n\t\u{1F600}\u00e9\x41"))"
                             << "output"
                             << ""
                             << "a\"b\\c\n\t\U0001F600\u00e9A";
    QTest::newRow("raw string") << R"###((output: r##"a "#quoted"# \n"##))###"
                                << "output"
                                << ""
                                << R"(a "#quoted"# \n)";
    QTest::newRow("plain string") << R"("HDMI-A-1")"
                                  << ""
                                  << ""
                                  << "HDMI-A-1";
    QTest::newRow("a boolean is an atom") << "true"
                                          << ""
                                          << ""
                                          << "";
}

void TestCosmicDesktop::ronValues()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QString, variant);
    QFETCH(QString, expected);
    const RonValue value = RonValue::parse(text);
    QVERIFY(value.isValid());
    const RonValue *target = field.isEmpty() ? &value : value.field(field);
    QVERIFY(target);
    QCOMPARE(target->stringValue(variant), expected);
    // Where it lies in the text, for replacing it: that much of the text is the value alone.
    const QString span = text.mid(target->begin, target->end - target->begin);
    QCOMPARE(RonValue::parse(span).stringValue(variant), expected);
}

void TestCosmicDesktop::ronBroken_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("unterminated string") << "(output: \"DP-1)";
    QTest::newRow("unbalanced") << "(output: [\"a\", \"b\")";
    QTest::newRow("missing colon") << "(output \"a\")";
    QTest::newRow("trailing text") << "\"a\" \"b\"";
    QTest::newRow("bad escape") << R"("\q")";
    QTest::newRow("surrogate escape") << R"("\u{d800}")";
    QTest::newRow("deep nesting") << QString(1000, '[') + QString(1000, ']');
}

void TestCosmicDesktop::ronBroken()
{
    QFETCH(QString, text);
    QVERIFY(!RonValue::parse(text).isValid());
}

void TestCosmicDesktop::stringsCarryAnyPath()
{
    for (const auto &[tag, name] : awkwardNames()) {
        const QString path = "/home/u/Pictures/Velmorra/" + name;
        const QString entry = CosmicDesktopBackground::entryFor({}, "DP-1", path);
        QVERIFY2(entryPicture(entry, "DP-1") == path, tag);
        // The user's entry keeps everything but its output and source.
        const QString kept = CosmicDesktopBackground::entryFor(systemAll, "DP-1", path);
        QCOMPARE(entryPicture(kept, "DP-1"), path);
        QVERIFY(kept.contains("filter_by_theme: #true,\n    rotation_frequency: 3600,"));
    }
}

void TestCosmicDesktop::setsPrimaryOutput_data()
{
    QTest::addColumn<Files>("before");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<Shown>("after");  // "P": the new picture
    QTest::addColumn<QString>("kept"); // text the primary's entry keeps from the user's
    QTest::addColumn<QString>("detail");

    const QString orion = "/usr/share/backgrounds/cosmic/orion_nebula_nasa_heic0601a.jpg";
    QTest::newRow("fresh install") << Files{} << "DP-1" << Shown{{"DP-1", "P"}, {"HDMI-A-1", orion}}
                                   << "rotation_frequency: 3600"
                                   << "";
    // Entries listed while one picture showed everywhere would come back for the other output.
    QTest::newRow("one picture for all before")
        << Files{{"same-on-all", "true"},
                 {"backgrounds", R"(["HDMI-A-1"])"},
                 {"output.HDMI-A-1", R"((output: "HDMI-A-1", source: Path("/old/hdmi.png"),
                                          filter_by_theme: false, rotation_frequency: 300))"},
                 {"all", R"((output: "all", source: Path("/u/all.png"), filter_by_theme: false,
                             rotation_frequency: 60, scaling_mode: Fit([0.1, 0.2, 0.3])))"}}
        << "HDMI-A-1" << Shown{{"DP-1", "/u/all.png"}, {"HDMI-A-1", "P"}}
        << "scaling_mode: Fit([0.1, 0.2, 0.3])"
        << "";
    QTest::newRow("a picture per output before")
        << Files{{"same-on-all", "false"},
                 {"backgrounds", R"(["HDMI-A-1", "DP-1"])"},
                 {"output.DP-1", R"((output: "DP-1", source: Color(Single([0.0, 0.0, 0.0])),
                                     filter_by_theme: false, rotation_frequency: 300,
                                     scaling_mode: Stretch))"},
                 {"output.HDMI-A-1", R"((output: "HDMI-A-1", source: Path("/u/hdmi.png"),
                                          filter_by_theme: false, rotation_frequency: 300))"}}
        << "DP-1" << Shown{{"DP-1", "P"}, {"HDMI-A-1", "/u/hdmi.png"}} << "scaling_mode: Stretch"
        << "";
    QTest::newRow("unknown output: every output, and says so")
        << Files{{"same-on-all", "false"},
                 {"backgrounds", R"(["HDMI-A-1"])"},
                 {"output.HDMI-A-1", R"((output: "HDMI-A-1", source: Path("/u/hdmi.png"),
                                          filter_by_theme: false, rotation_frequency: 300))"}}
        << "eDP-9" << Shown{{"DP-1", "P"}, {"HDMI-A-1", "P"}} << ""
        << "fell back to every output: COSMIC has no output named eDP-9 (it has DP-1, HDMI-A-1)";
}

void TestCosmicDesktop::setsPrimaryOutput()
{
    QFETCH(Files, before);
    QFETCH(QString, screen);
    QFETCH(Shown, after);
    QFETCH(QString, kept);
    QFETCH(QString, detail);
    for (const auto &[name, text] : before)
        writeFile(userFolder() + '/' + name, text);
    recordShown(serviceShows(m_system));
    const QString picture = writePicture(m_dir.path(), "it's \"new\" $x.png", Qt::green);

    // The service follows its settings while the backend waits for it.
    QTimer service;
    connect(&service, &QTimer::timeout, this, [&] { recordShown(serviceShows(m_system)); });
    service.start(50);
    CosmicDesktopBackground cosmic(m_runner);
    // Whatever the umask, what the backend makes is closed to others.
    const mode_t umask = ::umask(0);
    const DesktopOutcome outcome = await(cosmic.setPicture(picture, screen));
    ::umask(umask);
    service.stop();
    QVERIFY2(outcome.ok, qPrintable(outcome.description + outcome.detail));
    QCOMPARE(outcome.detail, detail);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (QString folder = userFolder(); folder != config; folder = QFileInfo(folder).path())
        QCOMPARE(QFileInfo(folder).permissions() & 0x0022, 0);
    for (const QString &name : QDir(userFolder()).entryList(QDir::Files))
        QCOMPARE(QFileInfo(userFolder() + '/' + name).permissions() & 0x0022, 0);

    for (auto it = after.begin(); it != after.end(); ++it) {
        if (it.value() == "P")
            it.value() = picture;
    }
    QCOMPARE(serviceShows(m_system), after);
    if (!kept.isEmpty())
        QVERIFY2(readFile(userFolder() + "/output." + screen).contains(kept),
                 qPrintable(readFile(userFolder() + "/output." + screen)));
    // Written whole: no temporary file left beside the settings.
    QCOMPARE(QDir(QFileInfo(userFolder()).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

void TestCosmicDesktop::failures_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("description");
    QTest::newRow("service not running")
        << "not running"
        << "the COSMIC background service (cosmic-bg) is not running";
    QTest::newRow("service does not follow")
        << "no answer"
        << "the COSMIC background service did not show the picture";
    QTest::newRow("settings folder blocked")
        << "blocked"
        << "the COSMIC background settings could not be written";
}

void TestCosmicDesktop::failures()
{
    QFETCH(QString, problem);
    QFETCH(QString, description);
    const QString picture = writePicture(m_dir.path(), "f.png", Qt::red);
    recordShown(serviceShows(m_system));
    if (problem == "not running")
        m_runner->processes.clear();
    const QString parent = QFileInfo(userFolder()).path();
    if (problem == "blocked") {
        QVERIFY(QDir().mkpath(QFileInfo(parent).path()));
        QDir(parent).removeRecursively();
        writeFile(parent, "not a folder");
    }
    CosmicDesktopBackground cosmic(m_runner);
    cosmic.setShowTime(std::chrono::milliseconds(300));
    const DesktopOutcome outcome = await(cosmic.setPicture(picture, "DP-1"));
    if (problem == "blocked")
        QFile::remove(parent);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, description);
    if (problem == "blocked")
        QVERIFY(outcome.detail.startsWith("cannot create "));
    if (problem == "not running")
        QVERIFY2(!QFileInfo::exists(userFolder() + "/output.DP-1"), "nothing is written");
}

QTEST_GUILESS_MAIN(TestCosmicDesktop)
#include "tst_cosmicdesktop.moc"
