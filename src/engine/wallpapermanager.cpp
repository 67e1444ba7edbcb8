#include "engine/wallpapermanager.h"

#include "base/settingsstore.h"
#include "base/storeevents.h"
#include "base/whenfinished.h"
#include "engine/historymodel.h"
#include "platform/desktopbackground.h"
#include "providers/geminiprovider.h"
#include "providers/geminiupscaler.h"
#include "providers/grokprovider.h"
#include "providers/imageprovider.h"
#include "providers/openaiprovider.h"
#include "storage/imagestore.h"
#include "storage/keychain.h"
#include "storage/legacycredentialstore.h"

#include <QGuiApplication>
#include <QPromise>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <time.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kGemini = u"gemini"_s;

// Longer intervals are run as 100 years: the deadline counts nanoseconds in 64 bits, which
// reach only about 292 years.
constexpr qint64 kMaxScheduleMinutes = 100LL * 365 * 24 * 60;

// Unlike the monotonic clock (and so QTimer), CLOCK_BOOTTIME goes on while the machine is
// suspended, and unlike the wall clock it never jumps when the time is set.
std::chrono::nanoseconds bootClock()
{
    timespec now = {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

ImageResult cancelledRequest()
{
    return ProviderError::networkError(u"The request was cancelled"_s);
}
} // namespace

struct WallpaperManager::Private
{
    std::unique_ptr<DesktopBackground> desktop;
    std::shared_ptr<LegacyCredentialStore> legacyStore;
    std::vector<std::unique_ptr<ImageProvider>> providers;
    std::unique_ptr<GeminiUpscaler> upscaler;
    HistoryModel *historyModel = nullptr;

    QString prompt;
    QString status;
    bool isError = false;
    bool isLoading = false;
    bool fourKEnabled = false;
    bool nsfwEnabled = false;
    bool autoEnabled = false;
    qint64 intervalMinutes = 30;
    QList<QUrl> history;
    QDateTime nextFireDate;

    // Present exactly while the schedule runs. Single-shot, re-armed in steps of at most one
    // minute towards `deadline` on the boot clock, so a deadline passed during a suspend is
    // noticed within a minute of waking, when the timer alone would wait out what it had left.
    QTimer *timer = nullptr;
    std::chrono::nanoseconds deadline{0};
    std::chrono::milliseconds scheduleInterval{0};
    std::chrono::milliseconds minuteLength = 1min;
    std::chrono::milliseconds clockOffset{0};
    // Changes at every start and stop: a run posted by a tick of an earlier schedule is dropped.
    quint64 scheduleGeneration = 0;

    std::chrono::nanoseconds clock() const { return bootClock() + clockOffset; }
    QDateTime wallClock() const
    {
        return QDateTime::currentDateTime().addMSecs(clockOffset.count());
    }
    void armStep(std::chrono::nanoseconds now)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        timer->start(std::clamp(left, std::chrono::milliseconds(1), minuteLength));
    }
};

WallpaperManager::WallpaperManager(QNetworkAccessManager *network,
                                   std::unique_ptr<DesktopBackground> desktop,
                                   std::shared_ptr<LegacyCredentialStore> legacyStore,
                                   QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->desktop = std::move(desktop);
    d->legacyStore = std::move(legacyStore);
    d->providers.push_back(std::make_unique<GeminiProvider>(network));
    d->providers.push_back(std::make_unique<GrokProvider>(network));
    d->providers.push_back(std::make_unique<OpenAIProvider>(network));
    d->upscaler = std::make_unique<GeminiUpscaler>(network);
    d->historyModel = new HistoryModel(this);

    // Stored values are taken as they are: no notification, no observer, nothing written back
    // (an interval of 0 or less reads as 30 and stays unwritten until the user picks one).
    d->prompt = SettingsStore::string(u"lastPrompt"_s).value_or(QString());
    d->fourKEnabled = SettingsStore::boolean(u"fourKEnabled"_s);
    d->nsfwEnabled = SettingsStore::boolean(u"nsfwEnabled"_s);
    d->autoEnabled = SettingsStore::boolean(u"autoEnabled"_s);
    const qint64 storedInterval = SettingsStore::integer(u"intervalMinutes"_s);
    d->intervalMinutes = storedInterval > 0 ? storedInterval : 30;

    if (d->legacyStore)
        Keychain::migrateLegacyKey(d->legacyStore);
    reloadHistory();
    if (d->autoEnabled)
        startTimer();

    // Keys and provider choices are written elsewhere (settings window, migration); what is
    // derived from them must show at once in open windows.
    connect(StoreEvents::instance(), &StoreEvents::keysChanged, this,
            [this] { emit derivedChanged(); });
    connect(StoreEvents::instance(), &StoreEvents::settingChanged, this,
            [this](const QString &key) {
                if (key == u"providerOverride" || key.startsWith(u"selectedModel_"))
                    emit derivedChanged();
            });
}

WallpaperManager::~WallpaperManager() = default;

QString WallpaperManager::prompt() const
{
    return d->prompt;
}

void WallpaperManager::setPrompt(const QString &prompt)
{
    d->prompt = prompt;
    emit promptChanged();
    SettingsStore::setValue(u"lastPrompt"_s, prompt);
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
    return d->nextFireDate;
}

void WallpaperManager::setNextFireDate(const QDateTime &date)
{
    d->nextFireDate = date;
    emit nextFireDateChanged();
}

QList<int> WallpaperManager::intervalOptions() const
{
    return {5, 15, 30, 60, 120, 240, 480, 720, 1440};
}

const std::vector<std::unique_ptr<ImageProvider>> &WallpaperManager::providers() const
{
    return d->providers;
}

bool WallpaperManager::isOpenAIOverride() const
{
    return SettingsStore::string(u"providerOverride"_s) == u"openai"_s;
}

bool WallpaperManager::effectiveNsfw() const
{
    return isOpenAIOverride() ? false : d->nsfwEnabled;
}

const ImageProvider &WallpaperManager::resolvedProvider() const
{
    const QString wanted = isOpenAIOverride() ? u"openai"_s : d->nsfwEnabled ? u"grok"_s : kGemini;
    const auto it = std::find_if(d->providers.begin(), d->providers.end(),
                                 [&](const auto &provider) { return provider->id() == wanted; });
    return **it;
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
    return d->fourKEnabled && resolvedProvider().id() != kGemini;
}

QString WallpaperManager::resolvedModelId() const
{
    const ImageProvider &provider = resolvedProvider();
    return provider.modelIdOrDefault(SettingsStore::string(u"selectedModel_"_s + provider.id()));
}

QStringList WallpaperManager::missingKeys() const
{
    QStringList missing;
    const ImageProvider &provider = resolvedProvider();
    if (!Keychain::load(provider.id()))
        missing.append(provider.name());
    if (needsUpscale() && !Keychain::load(kGemini))
        missing.append(u"Gemini (for 4K upscale)"_s);
    return missing;
}

bool WallpaperManager::canGenerate() const
{
    return !d->prompt.isEmpty() && !d->isLoading && missingKeys().isEmpty();
}

void WallpaperManager::setStatus(const QString &message, bool error)
{
    d->status = message;
    emit statusChanged();
    d->isError = error;
    emit isErrorChanged();
}

void WallpaperManager::reloadHistory()
{
    d->history = ImageStore::allImages();
    d->historyModel->setUrls(d->history);
    emit historyChanged();
}

void WallpaperManager::generateAndSet()
{
    setLoading(true);
    setStatus(QString(), false);

    // The run works with what is chosen now; later edits only affect the next run.
    const ImageProvider &provider = resolvedProvider();
    const QString prompt = d->prompt;
    const QString model = resolvedModelId();
    const bool upscale = needsUpscale();

    const std::optional<QString> key = Keychain::load(provider.id());
    if (!key) {
        setStatus(u"Missing "_s + provider.name() + u" API key — open Settings (Ctrl+,)"_s, true);
        setLoading(false);
        return;
    }

    whenFinished(provider.generate(prompt, *key, model), this,
                 [this, upscale](const std::optional<ImageResult> &result) {
                     continueWithPicture(result.value_or(cancelledRequest()), upscale);
                 });
}

void WallpaperManager::continueWithPicture(const ImageResult &result, bool upscale)
{
    if (!result.ok()) {
        setStatus(result.error().errorDescription(), true);
        setLoading(false);
        return;
    }
    const GeneratedImage image = result.image();

    // The Gemini key is looked up only now: it may have been saved or removed meanwhile.
    const std::optional<QString> geminiKey = upscale ? Keychain::load(kGemini) : std::nullopt;
    if (!geminiKey) {
        storeAndApply(image);
        return;
    }

    setStatus(u"Upscaling to 4K..."_s, false);
    whenFinished(upscaleImage(image.bytes, image.ext, *geminiKey), this,
                 [this, image](const std::optional<ImageResult> &upscaled) {
                     const ImageResult outcome = upscaled.value_or(cancelledRequest());
                     if (outcome.ok()) {
                         storeAndApply(outcome.image());
                         return;
                     }
                     setStatus(u"Upscale failed, using original — "_s +
                                   outcome.error().errorDescription(),
                               false);
                     storeAndApply(image);
                 });
}

void WallpaperManager::storeAndApply(const GeneratedImage &image)
{
    const std::optional<QUrl> file = ImageStore::save(image.bytes, image.ext);
    if (!file) {
        setStatus(u"Failed to save image"_s, true);
        setLoading(false);
        return;
    }
    whenFinished(applyWallpaper(*file), this, [this](bool) {
        reloadHistory();
        setLoading(false);
    });
}

QFuture<ImageResult> WallpaperManager::upscaleImage(const QByteArray &bytes, const QString &ext,
                                                    const QString &geminiApiKey) const
{
    return d->upscaler->upscale(bytes, ext, geminiApiKey);
}

void WallpaperManager::setWallpaper(const QUrl &url)
{
    applyWallpaper(url);
}

QFuture<void> WallpaperManager::applyWallpaper(const QUrl &url)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        setStatus(u"No screen found"_s, true);
        return QtFuture::makeReadyFuture();
    }
    if (!d->desktop) {
        setStatus(u"Failed: no desktop to set the picture on"_s, true);
        return QtFuture::makeReadyFuture();
    }

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    whenFinished(d->desktop->setPicture(url.toLocalFile(), screen->name()), this,
                 [this, promise](const std::optional<DesktopOutcome> &outcome) {
                     if (outcome && outcome->ok)
                         setStatus(u"Wallpaper set!"_s, false);
                     else if (outcome)
                         setStatus(u"Failed: "_s + outcome->description, true);
                     else
                         setStatus(u"Failed: the desktop did not answer"_s, true);
                     promise->finish();
                 });
    return done;
}

void WallpaperManager::deleteImage(const QUrl &url)
{
    ImageStore::remove(url);
    reloadHistory();
}

QString WallpaperManager::formatInterval(qint64 minutes) const
{
    if (minutes < 60)
        return QString::number(minutes) + u" min"_s;
    const qint64 hours = minutes / 60;
    return hours == 1 ? u"1 hour"_s : QString::number(hours) + u" hours"_s;
}

void WallpaperManager::setMinuteLength(std::chrono::milliseconds length)
{
    // Never longer than the real minute: the longest interval must stay inside the clock's range.
    d->minuteLength = std::clamp<std::chrono::milliseconds>(length, 1ms, 1min);
}

void WallpaperManager::setClockOffset(std::chrono::milliseconds offset)
{
    d->clockOffset = offset;
}

void WallpaperManager::startTimer()
{
    stopTimer();
    if (!d->autoEnabled)
        return;

    // An interval below one minute (only possible through a direct write) would tick without
    // pause; an absurdly long one is run as the longest the clock can hold.
    const qint64 minutes = std::clamp<qint64>(d->intervalMinutes, 1, kMaxScheduleMinutes);
    d->scheduleInterval = minutes * d->minuteLength;
    const auto now = d->clock();
    d->deadline = now + d->scheduleInterval;
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    d->timer->setTimerType(Qt::PreciseTimer);
    connect(d->timer, &QTimer::timeout, this, &WallpaperManager::onScheduleStep);
    d->armStep(now);
    setNextFireDate(d->wallClock().addMSecs(d->scheduleInterval.count()));
}

void WallpaperManager::stopTimer()
{
    ++d->scheduleGeneration;
    if (d->timer) {
        d->timer->stop();
        // It may be the sender of the step that is running now.
        d->timer->deleteLater();
        d->timer = nullptr;
    }
    setNextFireDate(QDateTime());
}

void WallpaperManager::onScheduleStep()
{
    if (!d->timer)
        return;

    const auto now = d->clock();
    if (now < d->deadline) {
        d->armStep(now);
        return;
    }

    // Ticks missed while the machine slept are not made up for: one run now, then a full
    // interval.
    d->deadline = now + d->scheduleInterval;
    d->armStep(now);

    // The run starts from the event loop, not from inside the timer's callback; the posted call
    // is dropped with the manager.
    const quint64 generation = d->scheduleGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            // Stopped or restarted since the tick: that schedule's run is void.
            if (d->scheduleGeneration != generation)
                return;
            const std::chrono::milliseconds interval = d->scheduleInterval;
            generateAndSet();
            // Someone may have stopped or restarted the schedule from a handler of the run's
            // signals.
            if (d->scheduleGeneration == generation)
                setNextFireDate(d->wallClock().addMSecs(interval.count()));
        },
        Qt::QueuedConnection);
}
