// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/wallpapermanager.h"
#include "support/recordingdesktopbackground.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class HistoryModel;
class QNetworkAccessManager;

// Shared set-up of the engine tests. Everything lives in the private HOME and XDG folders that
// test-session.sh makes for each test program.
namespace EngineFixture {

// True when HOME is a folder made by test-session.sh, so wiping the stores is harmless.
bool inTestSession();
// Empties the settings store, the key file and the picture folder.
void resetStores();
QString picturesFolder();
// The entries of the picture folder on disk, hidden ones included, by name.
QStringList folderEntries();
// What the gallery reads from the model, row by row: each row's URL, checked against its path.
QList<QUrl> rowsShown(const HistoryModel &model);
QString settingsFile();
// No settings file at all, as on a first start.
void emptySettingsStore();

struct Manager
{
    std::unique_ptr<WallpaperManager> manager;
    std::shared_ptr<RecordingDesktopBackground::Log> desktop;
};
Manager makeManager(QNetworkAccessManager *network,
                    std::shared_ptr<LegacyCredentialStore> legacyStore = nullptr);

// Reply bodies of the services, carrying `picture`.
QByteArray geminiReply(const QByteArray &picture, const QString &mimeType);
QByteArray imagesReply(const QByteArray &picture);

} // namespace EngineFixture

// Writes down the steps of the manager's status line and busy flag as they happen:
// "loading" / "idle" for isLoading, the status text (with " [error]" when flagged) for each
// setStatus.
class RunRecorder : public QObject
{
    Q_OBJECT

public:
    explicit RunRecorder(WallpaperManager *manager);

    QStringList steps;
    // Runs the event loop until `count` runs have ended in total.
    bool waitForRunsEnded(int count, int timeoutMs = 10000);
    int runsEnded() const { return int(steps.count(QStringLiteral("idle"))); }
};
