// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "base/statusdetail.h"
#include "providers/networkaccess.h"
#include "storage/imagestore.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class DesktopBackground;
class GenerationSchedule;
class HistoryModel;
class ImageProvider;
class LegacyCredentialStore;
class ProviderChoice;
class ServiceModelLists;

// The one observable state object of the application, as the tray and the main window see it:
// the prompt and the switches (kept in the settings store), the status line, the busy flag, the
// history, the values derived from the provider choice, and the operations. The provider choice,
// each run of the pipeline, the desktop picture and the schedule are objects of their own.
// Lives on the main thread; every assignment notifies, even when the value is unchanged.
class WallpaperManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the one manager")

    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    // Prompts are cut to this many characters, on load and while typing.
    Q_PROPERTY(int maxPromptLength READ maxPromptLength CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isError READ isError NOTIFY isErrorChanged)
    // More about the status beneath it (the service's own words, say); empty when there is none.
    // Set with every status, after it.
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY statusDetailChanged)
    // The words of the one thing the detail offers to do (switch to a model the service still
    // offers, say); empty when it offers none.
    Q_PROPERTY(QString statusActionLabel READ statusActionLabel NOTIFY statusDetailChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool fourKEnabled READ fourKEnabled WRITE setFourKEnabled NOTIFY fourKEnabledChanged)
    Q_PROPERTY(bool nsfwEnabled READ nsfwEnabled WRITE setNsfwEnabled NOTIFY nsfwEnabledChanged)
    Q_PROPERTY(QList<QUrl> history READ history NOTIFY historyChanged)
    // The history as the gallery shows it, with each picture's date.
    Q_PROPERTY(HistoryModel *historyModel READ historyModel CONSTANT)
    Q_PROPERTY(bool autoEnabled READ autoEnabled WRITE setAutoEnabled NOTIFY autoEnabledChanged)
    Q_PROPERTY(qint64 intervalMinutes READ intervalMinutes WRITE setIntervalMinutes NOTIFY
                   intervalMinutesChanged)
    // Invalid while no timer runs.
    Q_PROPERTY(QDateTime nextFireDate READ nextFireDate NOTIFY nextFireDateChanged)
    Q_PROPERTY(QList<int> intervalOptions READ intervalOptions CONSTANT)
    // The picture this app last made the desktop picture (kept across runs); empty when none.
    Q_PROPERTY(QUrl desktopPicture READ desktopPicture NOTIFY desktopPictureChanged)

    // Derived values, evaluated afresh at every read.
    Q_PROPERTY(bool isOpenAIOverride READ isOpenAIOverride NOTIFY derivedChanged)
    Q_PROPERTY(bool effectiveNsfw READ effectiveNsfw NOTIFY derivedChanged)
    Q_PROPERTY(QString resolvedProviderId READ resolvedProviderId NOTIFY derivedChanged)
    Q_PROPERTY(QString resolvedProviderName READ resolvedProviderName NOTIFY derivedChanged)
    Q_PROPERTY(bool needsUpscale READ needsUpscale NOTIFY derivedChanged)
    Q_PROPERTY(QString resolvedModelId READ resolvedModelId NOTIFY derivedChanged)
    Q_PROPERTY(QStringList missingKeys READ missingKeys NOTIFY derivedChanged)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY derivedChanged)
    // Told before a run: a model it would use that its service no longer offers or shuts down
    // soon, by the service's own list; empty when there is nothing to tell.
    Q_PROPERTY(QString modelNotice READ modelNotice NOTIFY derivedChanged)
    // The switch the notice offers ("Use …"); empty when none.
    Q_PROPERTY(QString modelNoticeActionLabel READ modelNoticeActionLabel NOTIFY derivedChanged)

public:
    // Far above any prompt written by hand, and within what all three services take (OpenAI's
    // image prompts are limited to 32,000 characters); a stored prompt of megabytes would
    // otherwise hold the window for minutes.
    static constexpr int maxPrompt = 32000;
    // A tick that finds this many runs still waiting starts none of its own.
    static constexpr int maxWaitingRuns = 2;

    WallpaperManager(const NetworkAccess &network, std::unique_ptr<DesktopBackground> desktop,
                     std::shared_ptr<LegacyCredentialStore> legacyStore, QObject *parent = nullptr);
    ~WallpaperManager() override;

    QString prompt() const;
    void setPrompt(const QString &prompt);
    int maxPromptLength() const { return maxPrompt; }
    QString status() const;
    bool isError() const;
    QString statusDetail() const;
    StatusDetail detail() const;
    QString statusActionLabel() const;
    bool isLoading() const;
    bool fourKEnabled() const;
    void setFourKEnabled(bool enabled);
    bool nsfwEnabled() const;
    void setNsfwEnabled(bool enabled);
    QList<QUrl> history() const;
    HistoryModel *historyModel() const;
    bool autoEnabled() const;
    void setAutoEnabled(bool enabled);
    qint64 intervalMinutes() const;
    void setIntervalMinutes(qint64 minutes);
    QDateTime nextFireDate() const;
    QList<int> intervalOptions() const;
    QUrl desktopPicture() const;

    // The services and the stored choice among them, shared with the settings window.
    ProviderChoice *providerChoice() const;
    GenerationSchedule *schedule() const;
    // What the services list as offered, shared with the settings window.
    ServiceModelLists *modelLists() const;

    const std::vector<std::unique_ptr<ImageProvider>> &providers() const;
    bool isOpenAIOverride() const;
    bool effectiveNsfw() const;
    const ImageProvider &resolvedProvider() const;
    QString resolvedProviderId() const;
    QString resolvedProviderName() const;
    bool needsUpscale() const;
    QString resolvedModelId() const;
    QStringList missingKeys() const;
    bool canGenerate() const;
    QString modelNotice() const;
    QString modelNoticeActionLabel() const;

    // Without a detail, the one shown so far goes.
    void setStatus(const QString &message, bool error, const StatusDetail &detail = {});
    // Does what the shown detail offers; nothing when it offers nothing.
    Q_INVOKABLE void takeStatusAction();
    // Does what the model notice offers; nothing when it offers nothing.
    Q_INVOKABLE void takeModelNoticeAction();
    // Does `action` (one a detail offered, now or earlier) and says so beneath the status. Only
    // what an action may do is done: a model id the settings would refuse is refused.
    bool takeAction(const StatusDetail::Action &action);
    // Lists the picture folder again, on a worker thread; the history changes when the listing
    // is back (historyListed follows). The initialiser starts the first one.
    Q_INVOKABLE void reloadHistory();
    // A picture stored or put back: into the history at its date's place, without listing the
    // folder again.
    void addToHistory(const QUrl &file);
    // A picture that may have left the folder: out of the history when its file is gone.
    void dropFromHistory(const QUrl &file);
    // Starts one run and returns; the run reports through the status line and the busy flag.
    Q_INVOKABLE void generateAndSet();
    // Calls off every run that still waits for a service or the 4K upscale, timed ones too: the
    // requests are aborted, nothing is stored or applied, and the status says "Cancelled" (not
    // an error). A run already storing and applying its picture ends as it would.
    Q_INVOKABLE void cancelGeneration();
    // The gallery's and the preview's "apply"; the outcome shows on the status line.
    Q_INVOKABLE void setWallpaper(const QUrl &url);
    // The gallery's "trash": removes the file, then drops it from the history.
    Q_INVOKABLE void deleteImage(const QUrl &url);
    void startTimer();
    void stopTimer();

signals:
    void promptChanged();
    void statusChanged();
    void isErrorChanged();
    void statusDetailChanged();
    void isLoadingChanged();
    void fourKEnabledChanged();
    void nsfwEnabledChanged();
    void historyChanged();
    void autoEnabledChanged();
    void intervalMinutesChanged();
    void nextFireDateChanged();
    void derivedChanged();
    void desktopPictureChanged();
    // A listing of the picture folder is now the history (after historyChanged).
    void historyListed();
    // A run has ended: its final status, as the status line now shows it, and isLoading is
    // false. Comes once per run, whatever started it.
    void runFinished(const QString &status, bool isError);
    // A detail's action asks for the settings at the API key of that service.
    void keySettingsRequested(const QString &providerId);

private:
    void setLoading(bool loading);
    void startListing();
    void applyListing(const ImageStore::Listing &listing);
    // Adds `notice` beneath the status shown, unless it was said before in this process.
    void noteOnce(const QString &notice);
    // The model's rows become `history`, and it is announced.
    void historyFromModel();
    // The schedule's tick: a run of its own, unless too many still wait.
    void scheduledRun();

    struct Private;
    std::unique_ptr<Private> d;
};
