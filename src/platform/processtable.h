// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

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

    // Whether the process runs in this session: on the same X display (its --display option,
    // else its DISPLAY) and Wayland display, and with `sameBus` on the same session bus. The
    // user's desktop in another session would not hear a tool started from this one.
    static bool sharesSession(const Entry &entry, bool sameBus);
};
