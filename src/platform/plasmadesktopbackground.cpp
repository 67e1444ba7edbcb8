// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/plasmadesktopbackground.h"

#include "platform/pendingoutcome.h"
#include "platform/picturefile.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {
constexpr int callTimeoutMs = 10000;

QString jsString(const QString &text)
{
    // A one-element JSON array is valid JavaScript; its element is the escaped literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    // JSON lets these two through raw; older JavaScript engines end the line there.
    return literal.replace(QChar(0x2028), QLatin1String("\\u2028"))
        .replace(QChar(0x2029), QLatin1String("\\u2029"));
}

const QString primaryDesktops =
    QStringLiteral("var targets = desktops().filter(function (d) { return d.screen === 0; });\n");
} // namespace

PlasmaDesktopBackground::PlasmaDesktopBackground(QDBusConnection bus)
    : m_bus(std::move(bus))
{}

QString PlasmaDesktopBackground::setScript(const QString &imageUrl)
{
    return primaryDesktops + QStringLiteral("var image = %1;\n"
                                            "targets.forEach(function (d) {\n"
                                            "    d.wallpaperPlugin = \"org.kde.image\";\n"
                                            "    d.currentConfigGroup = "
                                            "[\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                                            "    d.writeConfig(\"Image\", image);\n"
                                            // Plasma applies what a script wrote when the
                                            // script ends; asking outright does not depend on it.
                                            "    if (typeof d.reloadConfig === \"function\")\n"
                                            "        d.reloadConfig();\n"
                                            "});\n"
                                            "print(targets.length);\n")
                                 .arg(jsString(imageUrl));
}

QString PlasmaDesktopBackground::readScript()
{
    // One JSON value per desktop, so any character in the path survives the trip back.
    return primaryDesktops +
           QStringLiteral("print(JSON.stringify(targets.map(function (d) {\n"
                          "    d.currentConfigGroup = "
                          "[\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
                          "    return [d.wallpaperPlugin, String(d.readConfig(\"Image\"))];\n"
                          "})));\n");
}

void PlasmaDesktopBackground::evaluate(
    const QString &script,
    std::function<void(const QString &, const QString &, const QString &)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    auto *watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), m_context.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_context.get(),
                     [watcher, done = std::move(done)](QDBusPendingCallWatcher *) {
                         watcher->deleteLater();
                         const QDBusPendingReply<QString> reply = *watcher;
                         if (!reply.isError()) {
                             done(reply.value(), {}, {});
                             return;
                         }
                         const QDBusError error = reply.error();
                         QString description, detail;
                         switch (error.type()) {
                         case QDBusError::ServiceUnknown:
                             description = QStringLiteral("the Plasma desktop is not running");
                             break;
                         case QDBusError::NoReply:
                         case QDBusError::Timeout:
                         case QDBusError::TimedOut:
                             description = QStringLiteral("the Plasma desktop did not answer");
                             break;
                         case QDBusError::Disconnected:
                         case QDBusError::NoServer:
                             description = QStringLiteral("no session bus to reach Plasma");
                             break;
                         default:
                             // Its words say why: "Widgets are locked", a policy, a script error.
                             description = QStringLiteral("the Plasma desktop refused the picture");
                             detail = error.message();
                         }
                         done({}, description, detail);
                     });
}

QFuture<DesktopOutcome> PlasmaDesktopBackground::setPicture(const QString &filePath,
                                                            const QString &)
{
    if (const QString problem = PictureFile::problem(filePath); !problem.isEmpty())
        return QtFuture::makeReadyFuture(DesktopOutcome::failure(problem));
    if (!m_bus.isConnected())
        return QtFuture::makeReadyFuture(
            DesktopOutcome::failure(QStringLiteral("no session bus to reach Plasma")));
    const QString url = QUrl::fromLocalFile(PictureFile::absolutePath(filePath)).toString();
    PendingOutcome outcome;
    evaluate(setScript(url), [this, url, outcome](const QString &output, const QString &error,
                                                  const QString &detail) {
        if (!error.isEmpty()) {
            outcome.fail(error, detail);
            return;
        }
        if (output.trimmed() == QLatin1String("0")) {
            outcome.fail(QStringLiteral("Plasma shows no desktop on the primary screen"));
            return;
        }
        evaluate(readScript(), [url, outcome](const QString &shown, const QString &readError,
                                              const QString &readDetail) {
            if (!readError.isEmpty()) {
                outcome.fail(readError, readDetail);
                return;
            }
            const QJsonArray desktops = QJsonDocument::fromJson(shown.trimmed().toUtf8()).array();
            bool kept = !desktops.isEmpty();
            for (const auto &desktop : desktops) {
                const QJsonArray pair = desktop.toArray();
                kept = kept && pair.at(0).toString() == QLatin1String("org.kde.image") &&
                       pair.at(1).toString() == url;
            }
            if (kept)
                outcome.succeed();
            else
                outcome.fail(QStringLiteral("the Plasma desktop did not keep the picture"));
        });
    });
    return outcome.future();
}
