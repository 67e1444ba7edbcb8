// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class ProcessRunner;

// The program that draws a desktop's picture from the desktop's settings. Settings written while
// it does not run are kept, but nothing shows them until it starts; the outcome then says so
// rather than letting a bare success suggest the picture is on screen.
class DesktopDrawer
{
public:
    DesktopDrawer(QString program, QString desktopName);

    // Empty while the program runs on this session's display; else what the user should know.
    QString absenceDetail(const ProcessRunner &runner) const;

    // `first`, then `second` on a line of its own; either may be empty.
    static QString joined(const QString &first, const QString &second);

private:
    QString m_program;
    QString m_desktopName;
};
