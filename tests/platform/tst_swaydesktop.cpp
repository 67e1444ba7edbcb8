// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// sway and swaybg against a real headless sway with two outputs. sway refuses to run as root,
// so as root it runs as nobody.
#include "platform/processtable.h"
#include "platform/swaydesktopbackground.h"
#include "platform/wlrootsdesktopbackground.h"
#include "platformtest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace PlatformTest;

namespace {
constexpr uid_t nobody = 65534;

// What an output shows, read back through the compositor.
QColor outputPixel(const QString &output)
{
    QProcess grim;
    grim.start(QStringLiteral("grim"), {QStringLiteral("-o"), output, QStringLiteral("-")});
    if (!grim.waitForFinished(shownTimeoutMs) || grim.exitCode() != 0)
        return {};
    const QImage image = QImage::fromData(grim.readAllStandardOutput(), "PNG");
    return image.isNull() ? QColor() : image.pixelColor(10, 10);
}

// The output sway gives the focus to.
QString focusedOutput()
{
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"),
                  {QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")});
    if (!swaymsg.waitForFinished(shownTimeoutMs) || swaymsg.exitCode() != 0)
        return {};
    for (const auto &value : QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).array()) {
        if (value.toObject().value(QLatin1String("focused")).toBool())
            return value.toObject().value(QLatin1String("name")).toString();
    }
    return {};
}

// Whether the process runs (a zombie does not).
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

// Ends those processes and waits until they are gone.
void endAll(const QList<qint64> &pids)
{
    for (const qint64 pid : pids) {
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
    }
    QVERIFY(waitFor([&] { return std::none_of(pids.begin(), pids.end(), running); }));
}

// Remembers the swaybg processes it starts so the test can end them.
class TrackingRunner final : public ProcessRunner
{
public:
    QList<qint64> started;
    qint64 startDetached(const QString &program, const QStringList &arguments) override
    {
        const qint64 pid = ProcessRunner::startDetached(program, arguments);
        started.append(pid);
        return pid;
    }
};

} // namespace

class TestSwayDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void swaySetsFocusedOutput_data();
    void swaySetsFocusedOutput();
    void swayNotRunning();
    void swaybgReplacesItsOlderSelf_data();
    void swaybgReplacesItsOlderSelf();
    void swaybgTakesOverTheUsersOwn_data();
    void swaybgTakesOverTheUsersOwn();

private:
    bool startSway(const QByteArray &config);
    void stopSway();

    QTemporaryDir m_dir; // readable by nobody, who runs sway and its swaybg
    QString m_pictures, m_links;
    Daemon m_sway;
    QString m_runtime;
};

void TestSwayDesktop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                            QFile::ExeGroup);
    m_pictures = m_dir.filePath(QStringLiteral("pictures"));
    m_links = m_dir.filePath(QStringLiteral("links"));
    QVERIFY(QDir().mkpath(m_pictures) && QDir().mkpath(m_links));
    for (const QString &folder : {m_pictures, m_links})
        QFile::setPermissions(folder, QFile::permissions(m_dir.path()));
}

void TestSwayDesktop::cleanup()
{
    stopSway();
}

bool TestSwayDesktop::startSway(const QByteArray &config)
{
    m_runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir(m_runtime).removeRecursively();
    QDir().mkpath(m_runtime);
    QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const bool root = getuid() == 0;
    if (root && ::chown(QFile::encodeName(m_runtime).constData(), nobody, nobody) != 0)
        return false;
    const QString configPath = m_dir.filePath(QStringLiteral("sway.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return false;
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ReadOther | QFile::ReadGroup);

    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QStringLiteral("2"));
    QStringList command{QStringLiteral("sway"), QStringLiteral("-c"), configPath};
    if (root)
        command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command;
    if (!m_sway.start(root ? QStringLiteral("setpriv") : command.takeFirst(), command, env))
        return false;

    QString socket, display;
    const bool up = waitFor([&] {
        const QDir runtime(m_runtime);
        const QStringList ipc =
            runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        const QStringList wayland = runtime.entryList({QStringLiteral("wayland-?")}, QDir::System);
        if (ipc.isEmpty() || wayland.isEmpty())
            return false;
        socket = runtime.filePath(ipc.first());
        display = runtime.filePath(wayland.first());
        return true;
    });
    if (!up)
        return false;
    // Absolute paths: our own XDG_RUNTIME_DIR stays the test session's.
    qputenv("SWAYSOCK", QFile::encodeName(socket));
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(display));
    return waitFor([] { return outputPixel(QStringLiteral("HEADLESS-2")).isValid(); });
}

void TestSwayDesktop::stopSway()
{
    m_sway.stop();
    qunsetenv("SWAYSOCK");
    qunsetenv("WAYLAND_DISPLAY");
}

void TestSwayDesktop::swaySetsFocusedOutput_data()
{
    // The focused output stands for the primary; Qt names the first one primary whatever has
    // the focus.
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QColor>("color");
    int i = 0;
    for (const auto &[tag, name] : awkwardNames()) {
        const bool second = i % 2 == 0;
        QTest::addRow("focus on the %s, %s", second ? "second" : "first", tag)
            << (second ? "HEADLESS-2" : "HEADLESS-1") << (second ? "HEADLESS-1" : "HEADLESS-2")
            << name << caseColor(i);
        ++i;
    }
    QTest::newRow("focus on the first, plain")
        << "HEADLESS-1"
        << "HEADLESS-2" << awkwardNames().first().second << caseColor(1);
}

void TestSwayDesktop::swaySetsFocusedOutput()
{
    QFETCH(QString, focused);
    QFETCH(QString, other);
    QFETCH(QString, fileName);
    QFETCH(QColor, color);
    QVERIFY2(startSway("output * bg #808080 solid_color\n"), m_sway.output().constData());
    // sway starts a swaybg of its own for that, which paints a moment later.
    QVERIFY(waitFor([] {
        return near(outputPixel(QStringLiteral("HEADLESS-1")), QColor(128, 128, 128)) &&
               near(outputPixel(QStringLiteral("HEADLESS-2")), QColor(128, 128, 128));
    }));
    QCOMPARE(QProcess::execute(QStringLiteral("swaymsg"),
                               {QStringLiteral("focus"), QStringLiteral("output"), focused}),
             0);
    QVERIFY(waitFor([&] { return focusedOutput() == focused; }));

    const QString path = writePicture(m_pictures, fileName, color, QSize(64, 36));
    auto runner = std::make_shared<ProcessRunner>();
    SwayDesktopBackground sway(runner, runner->findProgram(QStringLiteral("swaymsg")), m_links);
    const DesktopOutcome outcome = await(sway.setPicture(path, QStringLiteral("HEADLESS-1")));
    QVERIFY2(outcome.ok, qPrintable(outcome.description));
    QCOMPARE(outcome.detail, QString());
    QVERIFY2(waitFor([&] { return near(outputPixel(focused), color); }),
             qPrintable(outputPixel(focused).name()));
    QVERIFY(near(outputPixel(other), QColor(128, 128, 128)));
    // Nothing ran what the name spelled.
    QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("pwned"))));
}

void TestSwayDesktop::swayNotRunning()
{
    qputenv("SWAYSOCK", m_dir.filePath(QStringLiteral("no-such.sock")).toUtf8());
    auto runner = std::make_shared<ProcessRunner>();
    SwayDesktopBackground sway(runner, runner->findProgram(QStringLiteral("swaymsg")), m_links);
    const QString path = writePicture(m_pictures, QStringLiteral("n.png"), Qt::red);
    const DesktopOutcome outcome = await(sway.setPicture(path, QStringLiteral("HEADLESS-1")));
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.description, QStringLiteral("sway is not running"));
}

void TestSwayDesktop::swaybgReplacesItsOlderSelf_data()
{
    // Outside sway nothing says which output has the focus: the screen Qt names primary counts.
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("other");
    QTest::newRow("primary first") << "HEADLESS-1"
                                   << "HEADLESS-2";
    QTest::newRow("primary second") << "HEADLESS-2"
                                    << "HEADLESS-1";
}

void TestSwayDesktop::swaybgReplacesItsOlderSelf()
{
    QFETCH(QString, primary);
    QFETCH(QString, other);
    // No picture of sway's own: the outputs show swaybg's alone.
    QVERIFY2(startSway("\n"), m_sway.output().constData());
    const QColor before = outputPixel(other);
    auto runner = std::make_shared<TrackingRunner>();
    WlrootsDesktopBackground wlroots(runner, {}, runner->findProgram(QStringLiteral("swaybg")));
    auto ending = qScopeGuard([&] { endAll(runner->started); });

    for (int i = 0; i < 3; ++i) {
        const QString path = writePicture(m_pictures, QStringLiteral("-swaybg %1 it's.png").arg(i),
                                          caseColor(i), QSize(64, 36));
        const DesktopOutcome outcome = await(wlroots.setPicture(path, primary));
        QVERIFY2(outcome.ok, qPrintable(outcome.description));
        QVERIFY(outcome.detail.startsWith(QStringLiteral("shown on %1,").arg(primary)));
        QVERIFY2(waitFor([&] { return near(outputPixel(primary), caseColor(i)); }),
                 qPrintable(outputPixel(primary).name()));
        QCOMPARE(outputPixel(other), before);
    }
    // Only the newest swaybg is left.
    QVERIFY(waitFor([&] {
        const auto running = ProcessTable::find(QStringLiteral("swaybg"));
        return running.size() == 1 && running.first().pid == runner->started.last();
    }));
}

void TestSwayDesktop::swaybgTakesOverTheUsersOwn_data()
{
    // How the user's swaybg was started, in the pictures folder; red is the user's picture.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QColor>("ownSecond"); // what the user had on HEADLESS-2
    QTest::newRow("picture, no -o")
        << QStringList{"-i", "red.png", "-m", "fill"} << QColor(Qt::red);
    QTest::newRow("colour, long options") << QStringList{"--color=#ff0000"} << QColor(Qt::red);
    QTest::newRow("every output, and one of its own")
        << QStringList{"-c", "#ff0000", "-o", "HEADLESS-2", "-c", "#00ff00"} << QColor(Qt::green);
}

void TestSwayDesktop::swaybgTakesOverTheUsersOwn()
{
    QFETCH(QStringList, arguments);
    QFETCH(QColor, ownSecond);
    QVERIFY2(startSway("\n"), m_sway.output().constData());
    writePicture(m_pictures, QStringLiteral("red.png"), Qt::red, QSize(64, 36));
    auto runner = std::make_shared<TrackingRunner>();
    const QString swaybg = runner->findProgram(QStringLiteral("swaybg"));
    qint64 users = 0;
    QVERIFY(QProcess::startDetached(swaybg, arguments, m_pictures, &users));
    auto ending = qScopeGuard([&] { endAll(runner->started + QList<qint64>{users}); });
    QVERIFY(waitFor([&] {
        return near(outputPixel(QStringLiteral("HEADLESS-1")), Qt::red) &&
               near(outputPixel(QStringLiteral("HEADLESS-2")), ownSecond);
    }));

    WlrootsDesktopBackground wlroots(runner, {}, swaybg);
    for (int i = 0; i < 2; ++i) {
        const QString path = writePicture(m_pictures, QStringLiteral("ours %1.png").arg(i),
                                          caseColor(i), QSize(64, 36));
        const DesktopOutcome outcome =
            await(wlroots.setPicture(path, QStringLiteral("HEADLESS-2")));
        QVERIFY2(outcome.ok, qPrintable(outcome.description));
        QVERIFY2(
            waitFor([&] { return near(outputPixel(QStringLiteral("HEADLESS-2")), caseColor(i)); }),
            qPrintable(outputPixel(QStringLiteral("HEADLESS-2")).name()));
        // The new swaybg may paint one output a moment after the other.
        QVERIFY2(waitFor([&] { return near(outputPixel(QStringLiteral("HEADLESS-1")), Qt::red); }),
                 qPrintable(outputPixel(QStringLiteral("HEADLESS-1")).name()));
    }
    // Ours carries the user's picture now; theirs has ended.
    QVERIFY(waitFor([&] {
        QList<qint64> running;
        for (const auto &entry : ProcessTable::find(QStringLiteral("swaybg")))
            running.append(entry.pid);
        return running.contains(runner->started.last()) && !running.contains(users) &&
               !running.contains(runner->started.first());
    }));
}

QTEST_GUILESS_MAIN(TestSwayDesktop)
#include "tst_swaydesktop.moc"
