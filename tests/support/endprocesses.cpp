// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/endprocesses.h"

#include <QProcess>

#include <csignal>

void endProcesses(QList<QProcess *> &processes)
{
    for (QProcess *process : std::as_const(processes)) {
        if (process->state() == QProcess::NotRunning)
            continue;
        ::kill(pid_t(process->processId()), SIGCONT);
        ::kill(pid_t(process->processId()), SIGTERM);
        if (!process->waitForFinished(15000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    qDeleteAll(processes);
    processes.clear();
}
