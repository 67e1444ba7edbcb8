// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/desktopdrawer.h"

#include "platform/processrunner.h"
#include "platform/processtable.h"

DesktopDrawer::DesktopDrawer(QString program, QString desktopName)
    : m_program(std::move(program))
    , m_desktopName(std::move(desktopName))
{}

QString DesktopDrawer::absenceDetail(const ProcessRunner &runner) const
{
    for (const auto &entry : runner.running(m_program)) {
        // One on another display draws another screen.
        if (ProcessTable::sharesSession(entry, false))
            return {};
    }
    return QStringLiteral("stored in the %1 settings: it shows once the %1 desktop (%2) runs")
        .arg(m_desktopName, m_program);
}

QString DesktopDrawer::joined(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + QLatin1Char('\n') + second;
}
