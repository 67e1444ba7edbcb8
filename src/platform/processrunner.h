// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/processtable.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>

struct ProcessResult
{
    enum class Status { Finished, NotStarted, TimedOut, Crashed };

    Status status = Status::NotStarted;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return status == Status::Finished && exitCode == 0; }
};

// Starts external tools with argument lists (never through a shell) and reports how they ended.
// Every run has a time limit: a tool that hangs is killed and reported as timed out. Tests
// replace it to see the exact calls a backend makes.
class ProcessRunner
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    virtual ~ProcessRunner() = default;

    // Absolute path of `name` on PATH, or empty.
    virtual QString findProgram(const QString &name) const;

    // Call on the main thread; the future finishes there.
    virtual QFuture<ProcessResult> run(const QString &program, const QStringList &arguments,
                                       std::chrono::milliseconds timeout = defaultTimeout);

    // Starts a tool that keeps running after the call (and after the app); its pid, or 0.
    virtual qint64 startDetached(const QString &program, const QStringList &arguments);

    // The user's running processes of `program` (ProcessTable::find).
    virtual QList<ProcessTable::Entry> running(const QString &program) const
    {
        return ProcessTable::find(program);
    }
};
