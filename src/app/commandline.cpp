// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/commandline.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {
const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Shows this help."));
const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("Shows the version."));
const QCommandLineOption backgroundOption(
    QStringLiteral("background"),
    QStringLiteral("Starts in the tray without opening the main window (as at login)."));
const QCommandLineOption generateOption(
    QStringLiteral("generate"),
    QStringLiteral("Has the running Velmorra make a new wallpaper now (started in the tray when "
                   "none runs). Exits 0 once it took the request, 1 when it did not answer."));

const QCommandLineOption quitOption(
    QStringLiteral("quit"),
    QStringLiteral("Has the running Velmorra quit. Exits 0 once it has ended, or when none runs; "
                   "1 when it did not answer or did not end."));

void setUp(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Makes desktop pictures from a text prompt, from the system tray."));
    parser.addOptions({helpOption, versionOption, backgroundOption, generateOption, quitOption});
}

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}
} // namespace

CommandLine::CommandLine(const QStringList &arguments)
    : m_arguments(arguments)
    , m_program(arguments.isEmpty() ? QStringLiteral("velmorra")
                                    : QFileInfo(arguments.first()).fileName())
{
    QCommandLineParser parser;
    setUp(parser);
    // Qt's own options are single-dash words; read that way they stay whole, and unknown.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.parse(arguments);
    m_help = parser.isSet(helpOption);
    m_version = parser.isSet(versionOption);
    m_background = parser.isSet(backgroundOption);
    m_generate = parser.isSet(generateOption);
    m_quit = parser.isSet(quitOption);
}

std::optional<int> CommandLine::answerBeforeApplication() const
{
    if (m_help) {
        print(stdout, helpText());
        return 0;
    }
    if (m_version) {
        print(stdout, versionText() + u'\n');
        return 0;
    }
    // The running instance is reached through its socket, from any terminal.
    if (!hasDisplay() && !m_quit) {
        print(stderr,
              m_program + QStringLiteral(": needs a graphical session, but neither DISPLAY nor "
                                         "WAYLAND_DISPLAY is set.\n"));
        return 1;
    }
    return std::nullopt;
}

std::optional<int> CommandLine::answerMistakes(const QStringList &remaining) const
{
    QCommandLineParser parser;
    setUp(parser);
    QString mistake;
    if (!parser.parse(remaining))
        mistake = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        mistake =
            QStringLiteral("Unexpected argument \"%1\".").arg(parser.positionalArguments().first());
    if (mistake.isEmpty())
        return std::nullopt;
    print(stderr, m_program + QStringLiteral(": ") + mistake +
                      QStringLiteral("\nTry \"%1 --help\".\n").arg(m_program));
    return 1;
}

QString CommandLine::helpText() const
{
    QCommandLineParser parser;
    setUp(parser);
    // Before the application object exists the parser cannot name the program itself.
    return parser.helpText().replace(QStringLiteral("<executable_name>"), m_program);
}

QString CommandLine::versionText()
{
    return QStringLiteral("Velmorra " VELMORRA_VERSION);
}

bool CommandLine::hasDisplay() const
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (const QString &option : {QStringLiteral("platform"), QStringLiteral("display")}) {
        if (m_arguments.contains(u'-' + option) ||
            m_arguments.contains(QStringLiteral("--") + option))
            return true;
    }
    return false;
}
