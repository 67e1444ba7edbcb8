// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// GNOME (and its family), Cinnamon and MATE against a real dconf service on a private session bus.
#include "platform/cinnamondesktopbackground.h"
#include "platform/gnomedesktopbackground.h"
#include "platform/gsettingswriter.h"
#include "platform/matedesktopbackground.h"
#include "platformtest.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace PlatformTest;

namespace {
QString gsettingsGet(const QString &schema, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(10000);
    QString value;
    GSettingsWriter::unquote(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), &value);
    return value;
}

// Sets an environment variable for the tools a test starts, and puts it back afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};
} // namespace

class TestGSettingsDesktops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setsAndReadsBack_data();
    void setsAndReadsBack();
    void failures_data();
    void failures();

private:
    QTemporaryDir m_dir;
    std::shared_ptr<ProcessRunner> m_runner = std::make_shared<ProcessRunner>();
};

void TestGSettingsDesktops::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(qgetenv("GSETTINGS_BACKEND"), QByteArray("dconf"));
    QVERIFY2(!m_runner->findProgram(QStringLiteral("gsettings")).isEmpty(), "gsettings missing");
}

void TestGSettingsDesktops::setsAndReadsBack_data()
{
    QTest::addColumn<QString>("fileName");
    for (const auto &[tag, name] : awkwardNames())
        QTest::newRow(tag) << name;
}

void TestGSettingsDesktops::setsAndReadsBack()
{
    QFETCH(QString, fileName);
    const QString path = writePicture(m_dir.path(), fileName, Qt::darkCyan);
    const QString gsettings = m_runner->findProgram(QStringLiteral("gsettings"));

    GnomeDesktopBackground gnome(m_runner, gsettings);
    DesktopOutcome outcome = await(gnome.setPicture(path, QStringLiteral("R")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    for (const char *key : {"picture-uri", "picture-uri-dark"}) {
        const QUrl uri(gsettingsGet(schema, QString::fromLatin1(key)));
        QCOMPARE(uri.scheme(), QStringLiteral("file"));
        QCOMPARE(uri.toLocalFile(), path);
    }
    // The user's scaling choice stays as it was.
    QCOMPARE(gsettingsGet(schema, QStringLiteral("picture-options")), QStringLiteral("zoom"));

    CinnamonDesktopBackground cinnamon(m_runner, gsettings);
    outcome = await(cinnamon.setPicture(path, QStringLiteral("R")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(QUrl(gsettingsGet(QStringLiteral("org.cinnamon.desktop.background"),
                               QStringLiteral("picture-uri")))
                 .toLocalFile(),
             path);

    MateDesktopBackground mate(m_runner, gsettings);
    outcome = await(mate.setPicture(path, QStringLiteral("R")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(
        gsettingsGet(QStringLiteral("org.mate.background"), QStringLiteral("picture-filename")),
        path);
}

void TestGSettingsDesktops::failures_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("description");
    // Without the settings service gsettings falls back to memory and forgets at exit.
    QTest::newRow("no settings service") << QByteArray("GSETTINGS_BACKEND") << QByteArray("memory")
                                         << "the GNOME background setting did not keep the picture";
    QTest::newRow("schemas not installed")
        << QByteArray("XDG_DATA_DIRS") << QByteArray("/nonexistent")
        << "the GNOME background settings are not installed (org.gnome.desktop.background)";
    QTest::newRow("tool gone") << QByteArray() << QByteArray() << "gsettings could not be started";
}

void TestGSettingsDesktops::failures()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, description);
    const QString path = writePicture(m_dir.path(), QStringLiteral("f.png"), Qt::red);
    std::optional<ScopedEnv> env;
    if (!variable.isEmpty())
        env.emplace(variable.constData(), value);
    const QString gsettings = variable.isEmpty()
                                  ? QStringLiteral("/nonexistent/gsettings")
                                  : m_runner->findProgram(QStringLiteral("gsettings"));
    GnomeDesktopBackground gnome(m_runner, gsettings);
    const DesktopOutcome outcome = await(gnome.setPicture(path, QStringLiteral("R")));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, description);
}

QTEST_GUILESS_MAIN(TestGSettingsDesktops)
#include "tst_gsettingsdesktops.moc"
