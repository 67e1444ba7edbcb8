#include "wallpapermanager.h"

#include "desktopbackground.h"
#include "historymodel.h"
#include "imageprovider.h"
#include "legacycredentialstore.h"

#include <QFuture>

// Placeholder until the engine lands: fields only, no behaviour.
struct WallpaperManager::Private
{
    std::unique_ptr<DesktopBackground> desktop;
    std::shared_ptr<LegacyCredentialStore> legacyStore;
    std::vector<std::unique_ptr<ImageProvider>> providers;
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
};

WallpaperManager::WallpaperManager(QNetworkAccessManager *,
                                   std::unique_ptr<DesktopBackground> desktop,
                                   std::shared_ptr<LegacyCredentialStore> legacyStore,
                                   QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->desktop = std::move(desktop);
    d->legacyStore = std::move(legacyStore);
    d->historyModel = new HistoryModel(this);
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
bool WallpaperManager::fourKEnabled() const
{
    return d->fourKEnabled;
}
void WallpaperManager::setFourKEnabled(bool enabled)
{
    d->fourKEnabled = enabled;
    emit fourKEnabledChanged();
}
bool WallpaperManager::nsfwEnabled() const
{
    return d->nsfwEnabled;
}
void WallpaperManager::setNsfwEnabled(bool enabled)
{
    d->nsfwEnabled = enabled;
    emit nsfwEnabledChanged();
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
}
qint64 WallpaperManager::intervalMinutes() const
{
    return d->intervalMinutes;
}
void WallpaperManager::setIntervalMinutes(qint64 minutes)
{
    d->intervalMinutes = minutes;
    emit intervalMinutesChanged();
}
QDateTime WallpaperManager::nextFireDate() const
{
    return d->nextFireDate;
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
    return false;
}
bool WallpaperManager::effectiveNsfw() const
{
    return d->nsfwEnabled;
}
const ImageProvider &WallpaperManager::resolvedProvider() const
{
    return *d->providers.front();
}
QString WallpaperManager::resolvedProviderId() const
{
    return QStringLiteral("gemini");
}
QString WallpaperManager::resolvedProviderName() const
{
    return QStringLiteral("Gemini");
}
bool WallpaperManager::needsUpscale() const
{
    return false;
}
QString WallpaperManager::resolvedModelId() const
{
    return {};
}
QStringList WallpaperManager::missingKeys() const
{
    return {};
}
bool WallpaperManager::canGenerate() const
{
    return !d->prompt.isEmpty() && !d->isLoading;
}

void WallpaperManager::setStatus(const QString &message, bool error)
{
    d->status = message;
    emit statusChanged();
    d->isError = error;
    emit isErrorChanged();
}
void WallpaperManager::reloadHistory() {}
void WallpaperManager::generateAndSet() {}
void WallpaperManager::setWallpaper(const QUrl &url)
{
    applyWallpaper(url);
}
QFuture<void> WallpaperManager::applyWallpaper(const QUrl &)
{
    return QtFuture::makeReadyFuture();
}
void WallpaperManager::deleteImage(const QUrl &) {}
QString WallpaperManager::formatInterval(qint64 minutes) const
{
    return QString::number(minutes) + QStringLiteral(" min");
}
void WallpaperManager::startTimer() {}
void WallpaperManager::stopTimer() {}
