// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The real binary, with or without a display to go to.
Outcome run(const QStringList &arguments, bool offscreen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    if (offscreen)
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VELMORRA_BINARY), arguments);
    if (!app.waitForFinished(60000) || app.exitStatus() != QProcess::NormalExit)
        return {};
    return {app.exitCode(), QString::fromLocal8Bit(app.readAllStandardOutput()),
            QString::fromLocal8Bit(app.readAllStandardError())};
}
} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Every row ends before a window could open; none needs a display unless it says so.
    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("offscreen");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // a pattern; empty means nothing at all
        QTest::addColumn<QString>("err");

        const QString help =
            uR"(^Usage: velmorra \[options\]\n.*--background +Starts in the tray.*--generate +Has the running Velmorra make a new wallpaper now)"_s;
        const QString version = u"^Velmorra " VELMORRA_VERSION "\n$"_s;
        const QString noDisplay = u"^velmorra: needs a graphical session, but neither DISPLAY nor "
                                  "WAYLAND_DISPLAY is set\\.\n$"_s;
        QTest::newRow("--help") << QStringList{u"--help"_s} << false << 0 << help << QString();
        QTest::newRow("-h") << QStringList{u"-h"_s} << false << 0 << help << QString();
        QTest::newRow("--version")
            << QStringList{u"--version"_s} << false << 0 << version << QString();
        QTest::newRow("-v") << QStringList{u"-v"_s} << false << 0 << version << QString();
        QTest::newRow("help among Qt's own options")
            << QStringList{u"-style"_s, u"Fusion"_s, u"--help"_s} << false << 0 << help
            << QString();
        QTest::newRow("no display") << QStringList() << false << 1 << QString() << noDisplay;
        QTest::newRow("no display, background")
            << QStringList{u"--background"_s} << false << 1 << QString() << noDisplay;
        // Nothing to reach the app through: the request did not get there.
        QTest::newRow("no display, generate")
            << QStringList{u"--generate"_s} << false << 1 << QString() << noDisplay;
        // The running app is reached through its socket, from any terminal; none runs here.
        QTest::newRow("no display, quit") << QStringList{u"--quit"_s} << false << 0
                                          << u"^Velmorra is not running\\.\n$"_s << QString();
        QTest::newRow("unknown option")
            << QStringList{u"--bogus"_s} << true << 1 << QString()
            << u"velmorra: Unknown option 'bogus'\\.\nTry \"velmorra --help\"\\.\n$"_s;
        QTest::newRow("stray argument") << QStringList{u"picture.png"_s} << true << 1 << QString()
                                        << u"velmorra: Unexpected argument \"picture.png\"\\.\n"_s;
        // -platform names a display of its own; the mistake is then what gets said.
        QTest::newRow("-platform without a display variable")
            << QStringList{u"-platform"_s, u"offscreen"_s, u"--bogus"_s} << false << 1 << QString()
            << u"Unknown option 'bogus'"_s;
    }
    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, offscreen);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        const Outcome outcome = run(arguments, offscreen);
        QVERIFY2(outcome.exitCode == exitCode, qPrintable(outcome.err));
        const auto matches = [](const QString &text, const QString &pattern) {
            if (pattern.isEmpty())
                return text.isEmpty();
            return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption)
                .match(text)
                .hasMatch();
        };
        QVERIFY2(matches(outcome.out, out), qPrintable(outcome.out));
        QVERIFY2(matches(outcome.err, err), qPrintable(outcome.err));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
