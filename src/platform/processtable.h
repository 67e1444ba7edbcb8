#pragma once

#include <QList>
#include <QStringList>

// The current user's running processes, read from /proc.
class ProcessTable
{
public:
    struct Entry
    {
        qint64 pid = 0;
        QStringList arguments; // arguments.first() is the program as started
    };

    static QList<Entry> ofCurrentUser();

    // The user's processes whose program file name is `program`.
    static QList<Entry> find(const QString &program);

    // The value of `--name=VALUE`, `--name VALUE` or `-s VALUE` in `arguments`, or empty.
    static QString optionValue(const QStringList &arguments, const QString &longName,
                               const QString &shortName = {});
};
