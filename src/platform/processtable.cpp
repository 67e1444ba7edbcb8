// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/processtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <optional>
#include <unistd.h>

QList<ProcessTable::Entry> ProcessTable::ofCurrentUser()
{
    QList<Entry> entries;
    const QString uid = QString::number(getuid());
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : names) {
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(name));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        bool mine = false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:")) {
                mine = line.simplified().split(' ').value(1) == uid.toLatin1();
                break;
            }
        }
        if (!mine)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(name));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArray data = cmdline.readAll();
        if (data.isEmpty())
            continue;
        if (data.endsWith('\0'))
            data.chop(1);
        Entry entry;
        entry.pid = pid;
        for (const QByteArray &argument : data.split('\0'))
            entry.arguments.append(QString::fromLocal8Bit(argument));
        entries.append(entry);
    }
    return entries;
}

QList<ProcessTable::Entry> ProcessTable::find(const QString &program)
{
    QList<Entry> found;
    for (const Entry &entry : ofCurrentUser()) {
        if (QFileInfo(entry.arguments.first()).fileName() == program)
            found.append(entry);
    }
    return found;
}

QString ProcessTable::optionValue(const QStringList &arguments, const QString &longName,
                                  const QString &shortName)
{
    const QString withValue = QStringLiteral("--") + longName + QLatin1Char('=');
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(withValue))
            return argument.mid(withValue.size());
        const bool named = argument == QStringLiteral("--") + longName ||
                           (!shortName.isEmpty() && argument == QLatin1Char('-') + shortName);
        if (named && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (!shortName.isEmpty() && argument.startsWith(QLatin1Char('-') + shortName) &&
            !argument.startsWith(QLatin1String("--")) && argument.size() > shortName.size() + 1)
            return argument.mid(shortName.size() + 1);
    }
    return {};
}

namespace {
// The environment a process was started with; nullopt when it cannot be read.
std::optional<QHash<QByteArray, QString>> environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QByteArray, QString> environment;
    for (const QByteArray &variable : file.readAll().split('\0')) {
        const qsizetype equals = variable.indexOf('=');
        if (equals > 0)
            environment.insert(variable.left(equals),
                               QString::fromLocal8Bit(variable.mid(equals + 1)));
    }
    return environment;
}

// "host:number.screen" as host and number: ":0", ":0.0" and "unix:0" are one display.
QString normalDisplay(const QString &display)
{
    static const QRegularExpression pattern(QStringLiteral("^(.*):(\\d+)(\\.\\d+)?$"));
    const auto match = pattern.match(display);
    if (!match.hasMatch())
        return display;
    QString host = match.captured(1);
    if (host == QLatin1String("unix") || host == QLatin1String("localhost"))
        host.clear();
    return host + QLatin1Char(':') + match.captured(2);
}

// Without an address, a client reaches the bus in its runtime folder.
QString sessionBus(const QString &address, const QString &runtimeDir)
{
    if (!address.isEmpty() || runtimeDir.isEmpty())
        return address;
    return QStringLiteral("unix:path=") + runtimeDir + QStringLiteral("/bus");
}
} // namespace

bool ProcessTable::sharesSession(const Entry &entry, bool sameBus)
{
    const auto theirs = environmentOf(entry.pid);
    if (!theirs)
        return false;
    QString display = optionValue(entry.arguments, QStringLiteral("display"));
    if (display.isEmpty())
        display = theirs->value("DISPLAY");
    if (normalDisplay(display) != normalDisplay(qEnvironmentVariable("DISPLAY")))
        return false;
    if (theirs->value("WAYLAND_DISPLAY") != qEnvironmentVariable("WAYLAND_DISPLAY"))
        return false;
    if (!sameBus)
        return true;
    return sessionBus(theirs->value("DBUS_SESSION_BUS_ADDRESS"),
                      theirs->value("XDG_RUNTIME_DIR")) ==
           sessionBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                      qEnvironmentVariable("XDG_RUNTIME_DIR"));
}
