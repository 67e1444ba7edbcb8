#include "platform/processtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
