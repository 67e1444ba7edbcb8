// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/swaydesktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
QString describeFailure(const ProcessResult &result)
{
    switch (result.status) {
    case ProcessResult::Status::NotStarted:
        return QStringLiteral("swaymsg could not be started");
    case ProcessResult::Status::TimedOut:
        return QStringLiteral("sway did not answer in time");
    default:
        break;
    }
    if (result.standardError.contains("Unable to connect") ||
        result.standardError.contains("socket"))
        return QStringLiteral("sway is not running");
    return QStringLiteral("sway refused the picture");
}

// A word for sway's command parser: output names are plain, but quote anything else.
QString swayWord(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

SwayDesktopBackground::SwayDesktopBackground(std::shared_ptr<ProcessRunner> runner, QString swaymsg,
                                             QString linkFolder)
    : m_runner(std::move(runner))
    , m_swaymsg(std::move(swaymsg))
    , m_link(std::move(linkFolder))
{}

QString SwayDesktopBackground::chooseOutput(const QJsonArray &outputs, const QString &screenName)
{
    QString focused, first;
    for (const auto &value : outputs) {
        const QJsonObject output = value.toObject();
        if (!output.value(QLatin1String("active")).toBool(true))
            continue;
        const QString name = output.value(QLatin1String("name")).toString();
        if (name.isEmpty())
            continue;
        if (name == screenName)
            return name;
        if (first.isEmpty())
            first = name;
        if (focused.isEmpty() && output.value(QLatin1String("focused")).toBool())
            focused = name;
    }
    return focused.isEmpty() ? first : focused;
}

QFuture<DesktopOutcome> SwayDesktopBackground::setPicture(const QString &filePath, const QString &)
{
    // sway answers success for a missing file and shows nothing.
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    PendingOutcome outcome;
    const QString path = PictureFile::absolutePath(filePath);
    m_runner
        ->run(m_swaymsg,
              {QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")})
        .then(m_context.get(), [this, path, outcome](const ProcessResult &result) {
            if (!result.succeeded()) {
                outcome.fail(describeFailure(result));
                return;
            }
            // Qt's primary screen here is merely the first output: the focus decides.
            const QString output =
                chooseOutput(QJsonDocument::fromJson(result.standardOutput).array(), {});
            if (output.isEmpty()) {
                outcome.fail(QStringLiteral("sway has no active output"));
                return;
            }
            QString error;
            const QString link = m_link.create(path, &error);
            if (link.isEmpty()) {
                outcome.fail(error);
                return;
            }
            m_runner
                ->run(m_swaymsg,
                      {QStringLiteral("-r"), QStringLiteral("--"), QStringLiteral("output"),
                       swayWord(output), QStringLiteral("bg"), link, QStringLiteral("fill")})
                .then(m_context.get(), [this, link, outcome](const ProcessResult &set) {
                    // swaymsg prints the replies as JSON, [{"success": false, "error": ...}].
                    const QJsonArray replies = QJsonDocument::fromJson(set.standardOutput).array();
                    const bool accepted =
                        set.succeeded() && !replies.isEmpty() &&
                        replies.first().toObject().value(QLatin1String("success")).toBool();
                    if (!accepted) {
                        m_link.discard(link);
                        outcome.fail(describeFailure(set));
                        return;
                    }
                    m_link.removeAllBut(link);
                    outcome.succeed();
                });
        });
    return outcome.future();
}
