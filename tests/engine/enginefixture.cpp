// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "enginefixture.h"

#include "base/settingsstore.h"
#include "engine/historymodel.h"
#include "storage/keychain.h"
#include "storage/modellistcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace EngineFixture {

bool inTestSession()
{
    return QDir(qEnvironmentVariable("HOME")).absolutePath().contains(u"/velmorra-test."_s);
}

void emptySettingsStore()
{
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, u"Velmorra"_s,
                           u"Velmorra"_s);
        settings.clear();
    }
    QFile::remove(settingsFile());
}

void resetStores()
{
    emptySettingsStore();
    QFile::remove(Keychain::filePath());
    QFile::remove(ModelListCache::filePath());
    // A saved key would have its service's model list asked for, taking the replies the tests
    // queue; the tests of the lists turn it back on.
    SettingsStore::setValue(u"checkModelLists"_s, false);
    const QFileInfo pictures(picturesFolder());
    if (pictures.isDir())
        QDir(pictures.filePath()).removeRecursively();
    else
        QFile::remove(pictures.filePath());
}

QString picturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + u"/Velmorra"_s;
}

QStringList folderEntries()
{
    return QDir(picturesFolder())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

QList<QUrl> rowsShown(const HistoryModel &model)
{
    QList<QUrl> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const QUrl url = model.data(index, HistoryModel::UrlRole).toUrl();
        // A row whose path is not its URL's shows one picture and applies another.
        if (model.data(index, HistoryModel::PathRole).toString() != url.toLocalFile())
            rows.append(QUrl(u"mismatch:"_s + url.toString()));
        else
            rows.append(url);
    }
    return rows;
}

QString settingsFile()
{
    // Callers read the file itself: every write so far must be in it.
    SettingsStore::sync();
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Velmorra"_s, u"Velmorra"_s)
        .fileName();
}

Manager makeManager(QNetworkAccessManager *network,
                    std::shared_ptr<LegacyCredentialStore> legacyStore)
{
    auto desktop = std::make_unique<RecordingDesktopBackground>();
    Manager made;
    made.desktop = desktop->log;
    made.manager =
        std::make_unique<WallpaperManager>(network, std::move(desktop), std::move(legacyStore));
    return made;
}

QByteArray geminiReply(const QByteArray &picture, const QString &mimeType)
{
    const QJsonObject part{
        {u"inlineData"_s, QJsonObject{{u"mimeType"_s, mimeType},
                                      {u"data"_s, QString::fromLatin1(picture.toBase64())}}}};
    const QJsonObject candidate{
        {u"content"_s,
         QJsonObject{{u"parts"_s, QJsonArray{QJsonObject{{u"text"_s, u"Here"_s}}, part}}}}};
    return QJsonDocument(QJsonObject{{u"candidates"_s, QJsonArray{candidate}}})
        .toJson(QJsonDocument::Compact);
}

QByteArray imagesReply(const QByteArray &picture)
{
    const QJsonObject item{{u"b64_json"_s, QString::fromLatin1(picture.toBase64())}};
    return QJsonDocument(QJsonObject{{u"data"_s, QJsonArray{item}}}).toJson(QJsonDocument::Compact);
}

} // namespace EngineFixture

RunRecorder::RunRecorder(WallpaperManager *manager)
    : QObject(nullptr)
{
    connect(manager, &WallpaperManager::isLoadingChanged, this,
            [this, manager] { steps.append(manager->isLoading() ? u"loading"_s : u"idle"_s); });
    // setStatus assigns the text first, then the flag: the flag's signal closes one status step.
    connect(manager, &WallpaperManager::isErrorChanged, this, [this, manager] {
        steps.append(manager->status() + (manager->isError() ? u" [error]"_s : QString()));
    });
}

bool RunRecorder::waitForRunsEnded(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (runsEnded() < count && !deadline.hasExpired())
        QTest::qWait(5);
    return runsEnded() >= count;
}
