// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command line, read as the process got it: before the application object exists, so that
// --help, --version and the missing-display message need no display. Qt's own options
// (-platform, -style, ...) may still be among the arguments then; unknown options are only
// reported once the application object has taken those out.
class CommandLine
{
public:
    explicit CommandLine(const QStringList &arguments);

    // Started to stay in the tray: no window opens.
    bool background() const { return m_background; }
    // Asks the running instance for a run now; started in the tray when none runs.
    bool generate() const { return m_generate; }
    // Asks the running instance to end; starts nothing, and needs no display.
    bool quit() const { return m_quit; }

    // Help, version or the missing display, printed, with the exit status; nothing when the app
    // should start.
    std::optional<int> answerBeforeApplication() const;
    // Unknown options and stray arguments among what Qt left over, reported, with the exit
    // status; nothing when there are none.
    std::optional<int> answerMistakes(const QStringList &remaining) const;

    QString helpText() const;
    static QString versionText();
    // A display to show windows on: DISPLAY, WAYLAND_DISPLAY, or one named in QT_QPA_PLATFORM
    // or with -platform or -display.
    bool hasDisplay() const;

private:
    QStringList m_arguments;
    QString m_program;
    bool m_help = false;
    bool m_version = false;
    bool m_background = false;
    bool m_generate = false;
    bool m_quit = false;
};
