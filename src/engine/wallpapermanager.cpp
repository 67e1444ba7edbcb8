// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/wallpapermanager.h"

#include "base/pooledthreads.h"
#include "base/settingsstore.h"
#include "base/storeevents.h"
#include "base/whenfinished.h"
#include "engine/desktoppicture.h"
#include "engine/generationrun.h"
#include "engine/generationschedule.h"
#include "engine/historymodel.h"
#include "engine/modelnotice.h"
#include "engine/providerchoice.h"
#include "engine/servicemodellists.h"
#include "platform/desktopbackground.h"
#include "providers/imageprovider.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "storage/legacycredentialstore.h"
#include "storage/picturetrash.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QThreadPool>
#include <QTime>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
QString bounded(const QString &prompt)
{
    if (prompt.size() <= WallpaperManager::maxPrompt)
        return prompt;
    qsizetype end = WallpaperManager::maxPrompt;
    // Never half of a surrogate pair.
    if (prompt.at(end - 1).isHighSurrogate())
        --end;
    return prompt.left(end);
}
} // namespace

struct WallpaperManager::Private
{
    std::shared_ptr<LegacyCredentialStore> legacyStore;
    ProviderChoice *choice = nullptr;
    DesktopPicture *desktop = nullptr;
    GenerationSchedule *schedule = nullptr;
    HistoryModel *historyModel = nullptr;
    ServiceModelLists *modelLists = nullptr;

    QString prompt;
    QString status;
    bool isError = false;
    StatusDetail detail;
    // Runs started and not yet finished.
    int waitingRuns = 0;
    bool isLoading = false;
    bool fourKEnabled = false;
    bool nsfwEnabled = false;
    bool autoEnabled = false;
    qint64 intervalMinutes = 30;
    QList<QUrl> history;
    QUrl desktopPicture;

    // The folder is listed off the UI thread: at 10,000 pictures that is tens of milliseconds.
    // One thread, ended when idle, so the tray keeps none.
    QThreadPool listingPool;
    bool listing = false;
    // Counts the changes to the history made since the listing under way started; a listing
    // that missed one is stale and runs again.
    quint64 changes = 0;
    quint64 listingStartedAt = 0;
    // What the folder's listings found wrong and the status has said once.
    QSet<QString> noted;

    ProviderChoice::Selection selection() const
    {
        return choice->select(nsfwEnabled, fourKEnabled);
    }
};

WallpaperManager::WallpaperManager(const NetworkAccess &network,
                                   std::unique_ptr<DesktopBackground> desktop,
                                   std::shared_ptr<LegacyCredentialStore> legacyStore,
                                   QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->legacyStore = std::move(legacyStore);
    d->choice = new ProviderChoice(network, this);
    d->desktop = new DesktopPicture(std::move(desktop), this);
    d->schedule = new GenerationSchedule(this);
    d->historyModel = new HistoryModel(this);
    d->modelLists = new ServiceModelLists(network, this);

    // Stored values are taken as they are: no notification, no observer, nothing written back
    // (an interval of 0 or less reads as 30 and stays unwritten until the user picks one).
    const std::optional<QString> storedPrompt = SettingsStore::string(u"lastPrompt"_s);
    d->prompt = bounded(storedPrompt.value_or(QString()));
    // A prompt cut here is stored as it is used: megabytes left in the file would be read (and
    // cut) again at every start.
    if (storedPrompt && storedPrompt->size() != d->prompt.size())
        SettingsStore::setValue(u"lastPrompt"_s, d->prompt);
    d->fourKEnabled = SettingsStore::boolean(u"fourKEnabled"_s);
    d->nsfwEnabled = SettingsStore::boolean(u"nsfwEnabled"_s);
    d->autoEnabled = SettingsStore::boolean(u"autoEnabled"_s);
    const qint64 storedInterval = SettingsStore::integer(u"intervalMinutes"_s);
    d->intervalMinutes = storedInterval > 0 ? storedInterval : 30;

    d->desktopPicture = QUrl(SettingsStore::string(u"desktopPicture"_s).value_or(QString()));
    connect(d->desktop, &DesktopPicture::applied, this, [this](const QUrl &url) {
        d->desktopPicture = url;
        SettingsStore::setValue(u"desktopPicture"_s, url.toString());
        emit desktopPictureChanged();
    });

    connect(d->schedule, &GenerationSchedule::due, this, &WallpaperManager::scheduledRun);
    connect(d->schedule, &GenerationSchedule::nextFireDateChanged, this,
            &WallpaperManager::nextFireDateChanged);

    d->listingPool.setMaxThreadCount(1);
    d->listingPool.setExpiryTimeout(2000);
    PooledThreads::own(&d->listingPool);
    // New pictures' thumbnails are written there.
    PooledThreads::endAtExit(QThreadPool::globalInstance());
    if (d->legacyStore)
        Keychain::migrateLegacyKey(d->legacyStore);
    reloadHistory();
    if (d->autoEnabled)
        startTimer();

    // Keys and provider choices are written elsewhere (settings window, migration); what is
    // derived from them must show at once in open windows.
    connect(StoreEvents::instance(), &StoreEvents::keysChanged, this,
            [this] { emit derivedChanged(); });
    connect(d->choice, &ProviderChoice::changed, this, &WallpaperManager::derivedChanged);
    connect(d->modelLists, &ServiceModelLists::changed, this, &WallpaperManager::derivedChanged);
}

WallpaperManager::~WallpaperManager()
{
    // A listing still under way posts its result to an object that is gone by then: dropped.
    d->listingPool.waitForDone();
    // Runs still waiting go before the services and the desktop they use.
    qDeleteAll(findChildren<GenerationRun *>(Qt::FindDirectChildrenOnly));
}

QString WallpaperManager::prompt() const
{
    return d->prompt;
}

void WallpaperManager::setPrompt(const QString &prompt)
{
    d->prompt = bounded(prompt);
    emit promptChanged();
    SettingsStore::setValue(u"lastPrompt"_s, d->prompt);
    emit derivedChanged();
}

QString WallpaperManager::status() const
{
    return d->status;
}

bool WallpaperManager::isError() const
{
    return d->isError;
}

QString WallpaperManager::statusDetail() const
{
    return d->detail.text();
}

StatusDetail WallpaperManager::detail() const
{
    return d->detail;
}

QString WallpaperManager::statusActionLabel() const
{
    return d->detail.action() ? d->detail.action()->label : QString();
}

bool WallpaperManager::isLoading() const
{
    return d->isLoading;
}

void WallpaperManager::setLoading(bool loading)
{
    d->isLoading = loading;
    emit isLoadingChanged();
    emit derivedChanged();
}

bool WallpaperManager::fourKEnabled() const
{
    return d->fourKEnabled;
}

void WallpaperManager::setFourKEnabled(bool enabled)
{
    d->fourKEnabled = enabled;
    emit fourKEnabledChanged();
    SettingsStore::setValue(u"fourKEnabled"_s, enabled);
    emit derivedChanged();
}

bool WallpaperManager::nsfwEnabled() const
{
    return d->nsfwEnabled;
}

void WallpaperManager::setNsfwEnabled(bool enabled)
{
    d->nsfwEnabled = enabled;
    emit nsfwEnabledChanged();
    SettingsStore::setValue(u"nsfwEnabled"_s, enabled);
    emit derivedChanged();
}

QList<QUrl> WallpaperManager::history() const
{
    return d->history;
}

HistoryModel *WallpaperManager::historyModel() const
{
    return d->historyModel;
}

bool WallpaperManager::autoEnabled() const
{
    return d->autoEnabled;
}

void WallpaperManager::setAutoEnabled(bool enabled)
{
    d->autoEnabled = enabled;
    emit autoEnabledChanged();
    SettingsStore::setValue(u"autoEnabled"_s, enabled);
    if (enabled)
        startTimer();
    else
        stopTimer();
}

qint64 WallpaperManager::intervalMinutes() const
{
    return d->intervalMinutes;
}

void WallpaperManager::setIntervalMinutes(qint64 minutes)
{
    d->intervalMinutes = minutes;
    emit intervalMinutesChanged();
    SettingsStore::setValue(u"intervalMinutes"_s, minutes);
    if (d->autoEnabled)
        startTimer();
}

QDateTime WallpaperManager::nextFireDate() const
{
    return d->schedule->nextFireDate();
}

QList<int> WallpaperManager::intervalOptions() const
{
    return {5, 15, 30, 60, 120, 240, 480, 720, 1440};
}

ProviderChoice *WallpaperManager::providerChoice() const
{
    return d->choice;
}

GenerationSchedule *WallpaperManager::schedule() const
{
    return d->schedule;
}

const std::vector<std::unique_ptr<ImageProvider>> &WallpaperManager::providers() const
{
    return d->choice->providers();
}

bool WallpaperManager::isOpenAIOverride() const
{
    return d->choice->isOpenAIOverride();
}

bool WallpaperManager::effectiveNsfw() const
{
    return isOpenAIOverride() ? false : d->nsfwEnabled;
}

const ImageProvider &WallpaperManager::resolvedProvider() const
{
    return d->choice->resolvedProvider(d->nsfwEnabled);
}

QString WallpaperManager::resolvedProviderId() const
{
    return resolvedProvider().id();
}

QString WallpaperManager::resolvedProviderName() const
{
    return resolvedProvider().name();
}

bool WallpaperManager::needsUpscale() const
{
    return d->selection().needsUpscale;
}

QString WallpaperManager::resolvedModelId() const
{
    return d->selection().modelId;
}

QStringList WallpaperManager::missingKeys() const
{
    QStringList missing;
    const ProviderChoice::Selection selection = d->selection();
    if (!Keychain::load(selection.provider->id()))
        missing.append(selection.provider->name());
    if (selection.needsUpscale && !Keychain::load(u"gemini"_s))
        missing.append(u"Gemini (for 4K upscale)"_s);
    return missing;
}

bool WallpaperManager::canGenerate() const
{
    return !d->prompt.isEmpty() && !d->isLoading && missingKeys().isEmpty();
}

void WallpaperManager::setStatus(const QString &message, bool error, const StatusDetail &detail)
{
    d->status = message;
    emit statusChanged();
    d->isError = error;
    emit isErrorChanged();
    d->detail = detail;
    emit statusDetailChanged();
}

QString WallpaperManager::modelNotice() const
{
    return ModelNotice::forSelection(d->selection(), *d->modelLists).text();
}

QString WallpaperManager::modelNoticeActionLabel() const
{
    const StatusDetail notice = ModelNotice::forSelection(d->selection(), *d->modelLists);
    return notice.action() ? notice.action()->label : QString();
}

void WallpaperManager::takeModelNoticeAction()
{
    const StatusDetail notice = ModelNotice::forSelection(d->selection(), *d->modelLists);
    if (const std::optional<StatusDetail::Action> &action = notice.action())
        takeAction(*action);
}

ServiceModelLists *WallpaperManager::modelLists() const
{
    return d->modelLists;
}

void WallpaperManager::takeStatusAction()
{
    if (const std::optional<StatusDetail::Action> action = d->detail.action())
        takeAction(*action);
}

bool WallpaperManager::takeAction(const StatusDetail::Action &action)
{
    if (action.kind == StatusDetail::Action::Kind::OpenKeySettings) {
        emit keySettingsRequested(action.target);
        return true;
    }
    if (!d->choice->chooseModel(action.target, action.modelId))
        return false;
    const ImageProvider *service = d->choice->provider(action.target);
    const QString done = service ? service->name() + u" now uses "_s + action.modelId + u'.'
                                 : u"The 4K upscale now uses "_s + action.modelId + u'.';
    // The same words stay; the offer is taken, so it goes.
    setStatus(d->status, d->isError, d->detail.withoutAction().followedBy(StatusDetail(done)));
    return true;
}

void WallpaperManager::reloadHistory()
{
    // A listing under way may have read the folder before what made this call: it runs again.
    ++d->changes;
    if (!d->listing)
        startListing();
}

void WallpaperManager::startListing()
{
    d->listing = true;
    d->listingStartedAt = d->changes;
    // The folder is made here, on the UI thread, before the worker reads it. The result comes
    // back as a queued call (a future's watcher costs the UI thread milliseconds to attach).
    d->listingPool.start([this, folder = ImageStore::directory()] {
        ImageStore::Listing listed = ImageStore::list(folder);
        QMetaObject::invokeMethod(
            this, [this, listed = std::move(listed)] { applyListing(listed); },
            Qt::QueuedConnection);
    });
}

void WallpaperManager::applyListing(const ImageStore::Listing &listing)
{
    if (d->listingStartedAt != d->changes) {
        startListing();
        return;
    }
    d->listing = false;
    d->historyModel->setPictures(listing.pictures);
    historyFromModel();
    if (!listing.folderProblem.isEmpty())
        noteOnce(listing.folderProblem);
    for (const ImageStore::LeftOut &entry : listing.leftOut)
        noteOnce(u"\u201c%1\u201d in the picture folder is not shown: it is %2."_s.arg(entry.name,
                                                                                       entry.why));
    emit historyListed();
}

void WallpaperManager::noteOnce(const QString &notice)
{
    if (d->noted.contains(notice))
        return;
    d->noted.insert(notice);
    setStatus(d->status, d->isError, d->detail.followedBy(StatusDetail(notice)));
}

void WallpaperManager::addToHistory(const QUrl &file)
{
    ++d->changes;
    if (const std::optional<ImageStore::Picture> picture = ImageStore::picture(file))
        d->historyModel->insertPicture(*picture);
    historyFromModel();
}

void WallpaperManager::dropFromHistory(const QUrl &file)
{
    ++d->changes;
    struct stat st = {};
    if (file.isLocalFile() && ::lstat(QFile::encodeName(file.toLocalFile()).constData(), &st) != 0)
        d->historyModel->removePicture(file);
    historyFromModel();
}

void WallpaperManager::historyFromModel()
{
    d->history = d->historyModel->urls();
    emit historyChanged();
}

void WallpaperManager::generateAndSet()
{
    setLoading(true);
    setStatus(QString(), false);

    // The run works with what is chosen now; later edits only affect the next run.
    auto *run =
        new GenerationRun(d->selection(), d->prompt, d->choice->upscaler(), d->desktop, this);
    connect(run, &GenerationRun::statusChanged, this, [this](const StatusLine &status) {
        setStatus(status.text, status.isError, status.detail);
    });
    connect(run, &GenerationRun::pictureStored, this, &WallpaperManager::addToHistory);
    connect(run, &GenerationRun::finished, this, [this](const StatusLine &outcome) {
        --d->waitingRuns;
        setLoading(false);
        // The folder may have become a link to a shared one since it was listed.
        if (const QString problem = ImageStore::sharedFolderProblem(ImageStore::directory());
            !problem.isEmpty())
            noteOnce(problem);
        emit runFinished(outcome.text, outcome.isError);
    });
    ++d->waitingRuns;
    run->start();
}

void WallpaperManager::cancelGeneration()
{
    const auto runs = findChildren<GenerationRun *>(Qt::FindDirectChildrenOnly);
    for (GenerationRun *run : runs)
        run->cancel();
}

void WallpaperManager::scheduledRun()
{
    // Overlapping runs are fine; a service that stalls must not gather one more at every tick.
    if (d->waitingRuns < maxWaitingRuns) {
        generateAndSet();
        return;
    }
    const QString time = QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat);
    setStatus(d->status, d->isError,
              StatusDetail(u"The scheduled picture of %1 was skipped: %2 earlier runs are still "
                           u"waiting for the service."_s.arg(time)
                               .arg(d->waitingRuns)));
}

void WallpaperManager::setWallpaper(const QUrl &url)
{
    // The gallery shows files put into the folder by hand, too: each is checked before the desktop
    // gets it.
    whenFinished(d->desktop->applyChecked(url), this,
                 [this](const std::optional<StatusLine> &applied) {
                     if (applied)
                         setStatus(applied->text, applied->isError, applied->detail);
                 });
}

void WallpaperManager::deleteImage(const QUrl &url)
{
    // Into the Trash, where a slip can be undone.
    PictureTrash::moveToTrash(url);
    dropFromHistory(url);
}

QUrl WallpaperManager::desktopPicture() const
{
    return d->desktopPicture;
}

void WallpaperManager::startTimer()
{
    // A running schedule is replaced: a full interval from now.
    if (d->autoEnabled)
        d->schedule->start(d->intervalMinutes);
    else
        stopTimer();
}

void WallpaperManager::stopTimer()
{
    d->schedule->stop();
}
