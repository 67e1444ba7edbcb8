// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// On Wayland a second launch raises the running app's window only with the activation token its
// launcher gave it. A real headless sway (run as nobody when the test runs as root: sway refuses
// root), the real binary on Qt's Wayland platform, and another client's window that holds the
// focus and hands out tokens, as a launcher gets them.
#include "../platform/platformtest.h"
#include "support/endprocesses.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace PlatformTest;
using namespace Qt::StringLiterals;

namespace {
constexpr uid_t nobody = 65534;
const QString otherAppId = u"velmorra-test-other"_s;

// The app id of the focused window in a sway tree; empty when none has the focus.
QString focusedIn(const QJsonObject &node)
{
    if (node.value(u"focused"_s).toBool() && node.value(u"type"_s).toString() == u"con")
        return node.value(u"app_id"_s).toString();
    for (const QString &children : {u"nodes"_s, u"floating_nodes"_s}) {
        for (const QJsonValue child : node.value(children).toArray()) {
            const QString found = focusedIn(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}
} // namespace

class TestWaylandActivation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir; // readable by nobody, who runs sway
    Daemon m_sway;
    QString m_ipc;
    QString m_display;
    QList<QProcess *> m_launched;
    // The traced app's requests (see launchTracedApp).
    QByteArray m_trace;

    QString focusedAppId() const
    {
        QProcess swaymsg;
        swaymsg.start(u"swaymsg"_s, {u"-s"_s, m_ipc, u"-t"_s, u"get_tree"_s, u"-r"_s});
        if (!swaymsg.waitForFinished(10000) || swaymsg.exitCode() != 0)
            return {};
        return focusedIn(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
    }

    QProcess *launch(const QString &program, const QStringList &arguments,
                     const QString &activationToken = {})
    {
        auto *process = new QProcess(this);
        m_launched.append(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DISPLAY"_s);
        environment.insert(u"WAYLAND_DISPLAY"_s, m_display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        // llvmpipe's JIT frames deadlock the sanitizers' slow unwinder.
        environment.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        environment.remove(u"XDG_ACTIVATION_TOKEN"_s);
        if (!activationToken.isEmpty())
            environment.insert(u"XDG_ACTIVATION_TOKEN"_s, activationToken);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        return process->waitForStarted(10000) ? process : nullptr;
    }

    QProcess *launchApp(const QString &activationToken = {})
    {
        QProcess *app = launch(QStringLiteral(VELMORRA_BINARY), {}, activationToken);
        if (app)
            app->setProcessChannelMode(QProcess::ForwardedChannels);
        return app;
    }

    // The running app with libwayland's trace of its requests on its error output, gathered into
    // m_trace: its own account of what it asked the compositor, in the order it asked.
    QProcess *launchTracedApp()
    {
        m_trace.clear();
        auto *process = new QProcess(this);
        m_launched.append(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"XDG_ACTIVATION_TOKEN"_s);
        environment.insert(u"WAYLAND_DISPLAY"_s, m_display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        environment.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        environment.insert(u"WAYLAND_DEBUG"_s, u"client"_s);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        connect(process, &QProcess::readyReadStandardError, this,
                [this, process] { m_trace.append(process->readAllStandardError()); });
        process->start(QStringLiteral(VELMORRA_BINARY), {});
        return process->waitForStarted(10000) ? process : nullptr;
    }

    // The requests in `trace` that ask for the focus or make a new window: a token of the app's
    // own, an activation, a new toplevel.
    static QByteArrayList focusRequests(const QByteArray &trace)
    {
        QByteArrayList found;
        for (const QByteArray &line : trace.split('\n')) {
            if (line.contains(" -> ") &&
                (line.contains("xdg_activation_v1@") || line.contains("xdg_activation_token_v1@") ||
                 line.contains(".get_toplevel(")))
                found.append(line.trimmed());
        }
        return found;
    }

    static QByteArray readLine(QProcess *process)
    {
        if (!QTest::qWaitFor([&] { return process->canReadLine(); }, 30000))
            return {};
        return process->readLine().trimmed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther |
                                                QFile::ReadGroup | QFile::ExeGroup);
        const QString runtime = m_dir.filePath(u"runtime"_s);
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const bool root = ::getuid() == 0;
        if (root)
            QCOMPARE(::chown(QFile::encodeName(runtime).constData(), nobody, nobody), 0);
        // Activation moves the focus, as GNOME and KDE do for a valid token (sway's own default
        // only marks the window urgent).
        const QByteArray config = "output HEADLESS-1 resolution 1280x720\n"
                                  "focus_on_window_activation focus\n"
                                  "xwayland disable\n";
        const QString configPath = m_dir.filePath(u"sway.conf"_s);
        QFile file(configPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(config) == config.size());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ReadOther | QFile::ReadGroup);

        QProcessEnvironment env;
        env.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
        env.insert(u"HOME"_s, m_dir.path());
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        env.insert(u"WLR_BACKENDS"_s, u"headless"_s);
        env.insert(u"WLR_LIBINPUT_NO_DEVICES"_s, u"1"_s);
        env.insert(u"WLR_RENDERER"_s, u"pixman"_s);
        QStringList command{u"sway"_s, u"-c"_s, configPath};
        if (root)
            command =
                QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + command;
        QVERIFY(m_sway.start(root ? u"setpriv"_s : command.takeFirst(), command, env));
        QVERIFY2(waitFor(
                     [&] {
                         const QDir dir(runtime);
                         const QStringList ipc =
                             dir.entryList({u"sway-ipc.*.sock"_s}, QDir::System);
                         const QStringList wayland = dir.entryList({u"wayland-?"_s}, QDir::System);
                         if (ipc.isEmpty() || wayland.isEmpty())
                             return false;
                         m_ipc = dir.filePath(ipc.first());
                         m_display = dir.filePath(wayland.first());
                         return true;
                     },
                     30000),
                 m_sway.output().constData());
        // Up once it answers on its socket.
        QVERIFY(waitFor(
            [&] {
                QProcess swaymsg;
                swaymsg.start(u"swaymsg"_s, {u"-s"_s, m_ipc, u"-t"_s, u"get_version"_s});
                return swaymsg.waitForFinished(10000) && swaymsg.exitCode() == 0;
            },
            30000));
    }

    // No process outlives its test.
    void cleanup()
    {
        endProcesses(m_launched);
        // The traced app's own messages, which its trace held back.
        if (QTest::currentTestFailed()) {
            for (const QByteArray &line : m_trace.split('\n')) {
                if (!line.isEmpty() && !line.startsWith('['))
                    qWarning("app: %s", line.constData());
            }
        }
    }
    void cleanupTestCase() { m_sway.stop(); }

    void secondLaunchRaisesTheWindowWithItsToken()
    {
        QProcess *app = launchTracedApp();
        const QByteArray &trace = m_trace;
        QVERIFY(app);
        // A new window takes the focus.
        QVERIFY(waitFor([&] { return focusedAppId() == u"" VELMORRA_APP_ID; }, 60000));

        QProcess *other = launch(QStringLiteral(VELMORRA_ACTIVATION_TOKEN_TOOL), {});
        QVERIFY(other);
        QCOMPARE(readLine(other), "mapped"_ba);
        QVERIFY(waitFor([&] { return focusedAppId() == otherAppId; }, 30000));

        // Without a token Qt has nothing to show the compositor: the running app asks for
        // nothing, and the focus stays.
        const qsizetype beforePlain = trace.size();
        QProcess *plain = launchApp();
        QVERIFY(plain && plain->waitForFinished(60000));
        QCOMPARE(plain->exitCode(), 0);
        QCOMPARE(focusedAppId(), otherAppId);

        // With the token its launcher got, the running app's window comes forward.
        other->write("token\n");
        const QByteArray token = readLine(other);
        QVERIFY(!token.isEmpty());
        QProcess *withToken = launchApp(QString::fromLatin1(token));
        QVERIFY(withToken && withToken->waitForFinished(60000));
        QCOMPARE(withToken->exitCode(), 0);
        QVERIFY(waitFor([&] { return focusedAppId() == u"" VELMORRA_APP_ID; }, 30000));
        QCOMPARE(app->state(), QProcess::Running);

        // The app handles the launches in turn: whatever the token-less launch made it ask for
        // comes in its trace before the activation with the token, however late the compositor
        // would have acted on it. That activation is the only request for the focus since then.
        const QByteArray activation = "activate(\"" + token + "\"";
        QVERIFY2(waitFor([&] { return trace.indexOf(activation, beforePlain) >= 0; }, 30000),
                 "the app's trace shows no activation with the token");
        const QByteArrayList asked = focusRequests(trace.mid(beforePlain));
        QVERIFY2(asked.size() == 1 && asked.first().contains(activation),
                 asked.join('\n').constData());
    }
};

QTEST_GUILESS_MAIN(TestWaylandActivation)
#include "tst_waylandactivation.moc"
