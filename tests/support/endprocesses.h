// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>

class QProcess;

// Ends the processes a test started that still run (stopped ones are woken first): SIGTERM, then
// SIGKILL for one that does not end in time; then deletes them all and empties the list. No
// process outlives its test.
void endProcesses(QList<QProcess *> &processes);
