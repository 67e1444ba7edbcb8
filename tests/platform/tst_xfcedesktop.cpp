// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// XFCE: a real xfdesktop under Xvfb with its settings service (xfconfd, started by the bus).
#include "platform/xfcedesktopbackground.h"
#include "platformtest.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace PlatformTest;

namespace {
QStringList xfconf(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xfconf-query"), arguments);
    process.waitForFinished(shownTimeoutMs);
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return {out};
}

QStringList lastImageProperties()
{
    QStringList found;
    for (const QString &line : xfconf({"-c", "xfce4-desktop", "-l"}).first().split('\n')) {
        if (line.endsWith(QLatin1String("/last-image")))
            found.append(line);
    }
    return found;
}

} // namespace

class TestXfceDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setsPrimaryMonitor_data();
    void setsPrimaryMonitor();
    void matchesMonitorByConnector();
    void settingsServiceUnreachable();

private:
    QTemporaryDir m_dir;
    Daemon m_desktop;
    std::shared_ptr<ProcessRunner> m_runner = std::make_shared<ProcessRunner>();
    QString m_query;
};

void TestXfceDesktop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_query = m_runner->findProgram(QStringLiteral("xfconf-query"));
    QVERIFY2(!m_query.isEmpty(), "xfconf-query missing");
    QVERIFY(m_desktop.start(QStringLiteral("xfdesktop"), {QStringLiteral("--disable-wm-check")}));
    // The desktop writes its monitors' properties once it is up.
    QVERIFY(m_desktop.waitUntil([] { return !lastImageProperties().isEmpty(); }));
}

void TestXfceDesktop::setsPrimaryMonitor_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QColor>("color");
    int i = 0;
    for (const auto &[tag, name] : awkwardNames())
        QTest::newRow(tag) << name << caseColor(i++);
}

void TestXfceDesktop::setsPrimaryMonitor()
{
    QFETCH(QString, fileName);
    QFETCH(QColor, color);
    const QString path = writePicture(m_dir.path(), fileName, color, QSize(64, 36));
    XfceDesktopBackground xfce(m_runner, m_query);
    const DesktopOutcome outcome =
        await(xfce.setPicture(path, QGuiApplication::primaryScreen()->name()));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    // xfdesktop knows only the monitor that owns the one output, L; the primary R owns none.
    // Every monitor it knows gets the picture, and the outcome says so.
    QCOMPARE(outcome.detail, QStringLiteral("fell back to every monitor: xfdesktop has no monitor "
                                            "matching R (it has screen)"));

    const QStringList properties = lastImageProperties();
    QVERIFY(!properties.isEmpty());
    for (const QString &property : properties)
        QCOMPARE(xfconf({"-c", "xfce4-desktop", "-p", property}).first(), path);
    // xfdesktop shows it: its desktop window starts at the top left corner.
    QVERIFY2(waitFor([&] { return near(rootPixel(20, 20), color); }),
             qPrintable(rootPixel(20, 20).name()));
}

void TestXfceDesktop::matchesMonitorByConnector()
{
    // Qt calls the left monitor L; xfdesktop calls it after its output, "screen".
    const QString path = writePicture(m_dir.path(), QStringLiteral("connector.png"),
                                      QColor(200, 200, 0), QSize(64, 36));
    XfceDesktopBackground xfce(m_runner, m_query);
    const DesktopOutcome outcome = await(xfce.setPicture(path, QStringLiteral("L")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    for (const QString &property : lastImageProperties()) {
        QVERIFY(property.startsWith(QLatin1String("/backdrop/screen0/monitorscreen/")));
        QCOMPARE(xfconf({"-c", "xfce4-desktop", "-p", property}).first(), path);
    }
    QVERIFY2(waitFor([&] { return near(rootPixel(20, 20), QColor(200, 200, 0)); }, 10000),
             qPrintable(rootPixel(20, 20).name()));
}

void TestXfceDesktop::settingsServiceUnreachable()
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    const QString path = writePicture(m_dir.path(), QStringLiteral("u.png"), Qt::gray);
    XfceDesktopBackground xfce(m_runner, m_query);
    const DesktopOutcome outcome = await(xfce.setPicture(path, QStringLiteral("R")));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, QStringLiteral("the XFCE settings service is not running"));
}

QTEST_MAIN(TestXfceDesktop)
#include "tst_xfcedesktop.moc"
