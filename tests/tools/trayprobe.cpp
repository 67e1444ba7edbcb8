// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A tray host for checking an installed app from a script: runs the command given, waits until a
// tray icon registers with this host, prints what a panel would read of it and the shared
// libraries its process has loaded, then ends the app through its tray menu's "Quit".
//   velmorra-tray-probe -- command [args...]
// The command may be the app itself or a launcher that starts it (gio launch); it runs in the
// session bus of the caller's environment. Exits 0 when the icon registered, its menu answered
// and the app ended; 1 otherwise.
#include "statusnotifierwatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {
// Busy CI machines start an app slowly; a panel waits as long.
constexpr int registerTimeoutMs = 60000;
constexpr int quitTimeoutMs = 30000;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "velmorra-tray-probe: %s\n", qPrintable(why));
    return 1;
}

QStringList loadedLibraries(uint pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> seen;
    QStringList libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (path.contains(QStringLiteral(".so")) && !seen.contains(path)) {
            seen.insert(path);
            libraries.append(path);
        }
    }
    return libraries;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList command = app.arguments().mid(1);
    if (command.value(0) == u"--")
        command.removeFirst();
    if (command.isEmpty())
        return fail(QStringLiteral("usage: velmorra-tray-probe -- command [args...]"));

    // Up before the app: Qt looks for a tray host once, when its icon is made.
    const auto watcher = std::make_unique<StatusNotifierWatcher>();
    if (!watcher->start())
        return fail(QStringLiteral("could not register the tray host on the session bus"));

    QProcess launcher;
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher.start(command.first(), command.mid(1));
    if (!launcher.waitForStarted(10000))
        return fail(QStringLiteral("could not start %1").arg(command.first()));

    if (!QTest::qWaitFor([&] { return !watcher->registeredItems().isEmpty(); }, registerTimeoutMs))
        return fail(
            QStringLiteral("no tray icon registered within %1 s").arg(registerTimeoutMs / 1000));
    const QString service = watcher->registeredItems().first();
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const uint pid = bus->servicePid(service).value();

    DBusMenuClient item(service);
    std::optional<QList<DBusMenuItem>> entries;
    if (!QTest::qWaitFor([&] { return bool(entries = item.entries()); }, registerTimeoutMs))
        return fail(QStringLiteral("the tray menu did not answer"));
    out() << "pid: " << pid << '\n'
          << "program: " << QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) << '\n'
          << "id: " << item.itemProperty(QStringLiteral("Id")).toString() << '\n'
          << "icon-name: " << item.itemProperty(QStringLiteral("IconName")).toString() << '\n';
    QStringList labels;
    for (const DBusMenuItem &entry : *entries)
        labels.append(entry.isSeparator() ? QStringLiteral("---") : entry.label());
    out() << "menu: " << labels.join(QStringLiteral(" | ")) << '\n';
    for (const QString &library : loadedLibraries(pid))
        out() << "library: " << library << '\n';
    out().flush();

    // "Quit" ends it; its connection leaving the bus shows it is gone.
    const int quitId = item.entry(QStringLiteral("Quit")).id;
    if (quitId < 0 || !item.click(quitId))
        return fail(QStringLiteral("the tray menu has no \"Quit\" that answers"));
    if (!QTest::qWaitFor([&] { return !bus->isServiceRegistered(service).value(); }, quitTimeoutMs))
        return fail(QStringLiteral("the app did not end after \"Quit\""));
    // A launcher such as gio ended long ago.
    if (launcher.state() != QProcess::NotRunning && !launcher.waitForFinished(quitTimeoutMs))
        return fail(QStringLiteral("%1 did not end").arg(command.first()));
    if (launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0)
        return fail(QStringLiteral("%1 ended with status %2")
                        .arg(command.first())
                        .arg(launcher.exitCode()));
    out() << "ended: yes\n";
    return 0;
}
