// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/cosmicdesktopbackground.h"

#include "base/privatepath.h"
#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"
#include "platform/processrunner.h"
#include "platform/readbackpoll.h"
#include "platform/ronvalue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

namespace {
const QString component = QStringLiteral("cosmic/com.system76.CosmicBackground");
const QString version = QStringLiteral("v1");

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + component + QLatin1Char('/') + version;
}

// A key as the service reads it: the user's own, else the system's default.
QString readKey(const QString &key)
{
    QString path = userFolder() + QLatin1Char('/') + key;
    if (!QFileInfo(path).isFile())
        path =
            QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   component + QLatin1Char('/') + version + QLatin1Char('/') + key);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// What each output shows, as the service records it: (output, picture or empty).
QList<std::pair<QString, QString>> shownPictures()
{
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (stateHome.isEmpty() || QDir::isRelativePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    QFile file(stateHome + QLatin1Char('/') + component + QLatin1Char('/') + version +
               QStringLiteral("/wallpapers"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const RonValue state = RonValue::parse(QString::fromUtf8(file.readAll()));
    QList<std::pair<QString, QString>> shown;
    for (const RonValue &entry : state.items) {
        if (entry.kind == RonValue::Kind::Tuple && entry.items.size() == 2 &&
            entry.items.at(0).kind == RonValue::Kind::String)
            shown.append(
                {entry.items.at(0).text, entry.items.at(1).stringValue(QStringLiteral("Path"))});
    }
    return shown;
}

// Writes a key the way the service's own settings library does, whole or not at all: the new
// text is renamed into place from outside the watched folder, so the service never reads half
// a file.
bool writeKey(const QString &key, const QString &text, QString *error)
{
    const QString folder = userFolder();
    if (!PrivatePath::makeFolder(folder, PrivatePath::ownerFolder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    QTemporaryFile file(QFileInfo(folder).path() + QStringLiteral("/.velmorra-XXXXXX"));
    const QByteArray data = text.toUtf8();
    if (!file.open() || file.write(data) != data.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    const QString target = folder + QLatin1Char('/') + key;
    // rename(2), unlike QFile::rename, replaces the old file in one step.
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        *error = QStringLiteral("cannot replace %1").arg(target);
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

QStringList stringList(const QString &text)
{
    QStringList list;
    const RonValue value = RonValue::parse(text);
    for (const RonValue &item : value.items) {
        if (item.kind == RonValue::Kind::String)
            list.append(item.text);
    }
    return list;
}

QString listText(const QStringList &list)
{
    QStringList quoted;
    for (const QString &item : list)
        quoted.append(QStringLiteral("    ") + RonValue::quoted(item) + QLatin1Char(','));
    return QStringLiteral("[\n") + quoted.join(QLatin1Char('\n')) + QStringLiteral("\n]");
}
} // namespace

CosmicDesktopBackground::CosmicDesktopBackground(std::shared_ptr<ProcessRunner> runner)
    : m_runner(std::move(runner))
{}

QString CosmicDesktopBackground::entryFor(const QString &model, const QString &output,
                                          const QString &path)
{
    const QString source = QStringLiteral("Path(%1)").arg(RonValue::quoted(path));
    const RonValue entry = RonValue::parse(model);
    const RonValue *outputField =
        entry.kind == RonValue::Kind::Struct ? entry.field(QStringLiteral("output")) : nullptr;
    const RonValue *sourceField =
        entry.kind == RonValue::Kind::Struct ? entry.field(QStringLiteral("source")) : nullptr;
    if (!outputField || !sourceField) {
        // The fields without a default; the service fills in the rest (scaling: zoom).
        return QStringLiteral("(\n    output: %1,\n    source: %2,\n    filter_by_theme: false,\n"
                              "    rotation_frequency: 300,\n)\n")
            .arg(RonValue::quoted(output), source);
    }
    std::pair<const RonValue *, QString> replacements[] = {{outputField, RonValue::quoted(output)},
                                                           {sourceField, source}};
    std::sort(std::begin(replacements), std::end(replacements),
              [](const auto &a, const auto &b) { return a.first->begin > b.first->begin; });
    QString text = model;
    for (const auto &[field, value] : replacements)
        text.replace(field->begin, field->end - field->begin, value);
    return text;
}

QFuture<DesktopOutcome> CosmicDesktopBackground::setPicture(const QString &filePath,
                                                            const QString &screenName)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    // Without the service the settings would only show at the next login.
    if (m_runner->running(QStringLiteral("cosmic-bg")).isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(
            QStringLiteral("the COSMIC background service (cosmic-bg) is not running")));

    const QString path = PictureFile::absolutePath(filePath);
    QStringList outputs;
    for (const auto &[output, picture] : shownPictures())
        outputs.append(output);
    const RonValue sameOnAllValue = RonValue::parse(readKey(QStringLiteral("same-on-all")));
    const bool sameOnAll = sameOnAllValue.text != QLatin1String("false");

    QString fallback;
    if (screenName.isEmpty())
        fallback = QStringLiteral("fell back to every output: no primary output was named");
    else if (screenName.contains(QLatin1Char('/')))
        // Each key is a file of its own.
        fallback = QStringLiteral("fell back to every output: no settings key can be named "
                                  "after output %1")
                       .arg(screenName);
    else if (!outputs.isEmpty() && !outputs.contains(screenName))
        fallback = QStringLiteral("fell back to every output: COSMIC has no output named %1 (it "
                                  "has %2)")
                       .arg(screenName, outputs.join(QStringLiteral(", ")));

    // Keys in the order the service takes them in: an entry is read when it is listed.
    QList<std::pair<QString, QString>> keys;
    if (fallback.isEmpty()) {
        const QString key = QStringLiteral("output.") + screenName;
        // The scaling the output shows now: its own entry's, or while one picture shows
        // everywhere that one's.
        QString model = sameOnAll ? QString() : readKey(key);
        if (RonValue::parse(model).kind != RonValue::Kind::Struct)
            model = readKey(QStringLiteral("all"));
        // Entries listed while every output showed one picture come back when that ends.
        QStringList listed =
            sameOnAll ? QStringList() : stringList(readKey(QStringLiteral("backgrounds")));
        if (!listed.contains(screenName))
            listed.append(screenName);
        keys = {{key, entryFor(model, screenName, path)},
                {QStringLiteral("backgrounds"), listText(listed)}};
        if (sameOnAll)
            keys.append({QStringLiteral("same-on-all"), QStringLiteral("false")});
    } else {
        keys = {{QStringLiteral("all"),
                 entryFor(readKey(QStringLiteral("all")), QStringLiteral("all"), path)}};
        if (!sameOnAll)
            keys.append({QStringLiteral("same-on-all"), QStringLiteral("true")});
    }
    for (const auto &[key, text] : std::as_const(keys)) {
        QString error;
        if (!writeKey(key, text, &error))
            return QtFuture::makeReadyFuture(DesktopOutcome::failure(
                QStringLiteral("the COSMIC background settings could not be written"), error));
    }

    PendingOutcome outcome;
    const QString target = fallback.isEmpty() ? screenName : QString();
    ReadBackPoll::start(
        m_context.get(),
        [path, target] {
            const auto shown = shownPictures();
            if (!target.isEmpty())
                return shown.contains({target, path});
            return !shown.isEmpty() &&
                   std::all_of(shown.begin(), shown.end(),
                               [&](const auto &pair) { return pair.second == path; });
        },
        m_showTime,
        [outcome, fallback](bool shown) {
            if (shown)
                outcome.succeed(fallback);
            else
                outcome.fail(
                    QStringLiteral("the COSMIC background service did not show the picture"));
        });
    return outcome.future();
}
