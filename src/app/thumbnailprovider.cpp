// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/thumbnailprovider.h"

#include "base/pooledthreads.h"
#include "storage/picturedecoder.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextureFactory>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <optional>

using Size = ThumbnailCache::Size;

// Decoded thumbnails by picture, size and modification time, bounded in bytes.
struct DecodedThumbnails
{
    // About 220 thumbnails at 512 pixels, 900 at 256.
    static constexpr qsizetype budgetKiB = qsizetype(64) * 1024;

    std::mutex mutex;
    QCache<QString, QImage> images{budgetKiB};
    std::atomic<int> fromMemory = 0;
    std::atomic<int> fromThumbnailCache = 0;
    std::atomic<int> fromPicture = 0;

    static QString key(const QString &path, Size size, qint64 mtime)
    {
        return QString::number(int(size)) + u'/' + QString::number(mtime) + u'/' + path;
    }
    std::optional<QImage> find(const QString &key)
    {
        const std::lock_guard lock(mutex);
        if (const QImage *image = images.object(key))
            return *image;
        return std::nullopt;
    }
    void insert(const QString &key, const QImage &image)
    {
        const std::lock_guard lock(mutex);
        images.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
    }
    void clear()
    {
        const std::lock_guard lock(mutex);
        images.clear();
    }
};

namespace {
constexpr int idleMilliseconds = 30'000;

// Two lanes, never destroyed and ended at exit for a bounded time only, whatever their threads
// are stuck in: tiles from memory or the thumbnail cache never wait behind a large picture being
// decoded.
QThreadPool *makePool()
{
    auto *threads = new QThreadPool;
    threads->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
    PooledThreads::endAtExit(threads);
    return threads;
}
QThreadPool *quickLane()
{
    static QThreadPool *const pool = makePool();
    return pool;
}
QThreadPool *decodingLane()
{
    static QThreadPool *const pool = makePool();
    return pool;
}

// A thumbnail covers the tile when it need not be scaled up, or when it is the whole picture
// (smaller than the size), which no larger size would improve.
bool covers(const QImage &image, Size size, const QSize &target)
{
    const int edge = int(size);
    if (image.width() < edge && image.height() < edge)
        return true;
    const QSize filled = image.size().scaled(target, Qt::KeepAspectRatioByExpanding);
    return filled.width() <= image.width() && filled.height() <= image.height();
}

Size nextSize(Size size)
{
    return size == Size::XXLarge ? size : Size(int(size) * 2);
}

struct Found
{
    QImage image;
    Size size = Size::Normal;
    // Not in memory nor in the thumbnail cache: the picture itself must be decoded at `size`.
    bool needsPicture = false;
};

// From memory or the thumbnail cache (this size or a larger one), at the smallest size that
// covers the target.
Found lookUp(const QString &path, const QSize &target, qint64 mtime, DecodedThumbnails *memory)
{
    for (Size size = ThumbnailCache::sizeCovering(target);; size = nextSize(size)) {
        QImage image;
        const QString key = DecodedThumbnails::key(path, size, mtime);
        if (std::optional<QImage> kept = memory ? memory->find(key) : std::nullopt) {
            ++memory->fromMemory;
            image = *kept;
        } else {
            for (Size cached = size;; cached = nextSize(cached)) {
                image = ThumbnailCache::load(path, cached, mtime);
                if (!image.isNull() || cached == Size::XXLarge)
                    break;
            }
            if (image.isNull())
                return {{}, size, true};
            image = ThumbnailCache::scaledTo(image, size);
            if (memory) {
                ++memory->fromThumbnailCache;
                memory->insert(key, image);
            }
        }
        if (size == Size::XXLarge || covers(image, size, target))
            return {image, size, false};
    }
}

// This size and the smaller ones, which file managers show.
void storeAll(const QString &path, const QImage &image, Size largest, qint64 mtime)
{
    QImage step = image;
    for (const Size size : {Size::XXLarge, Size::XLarge, Size::Large, Size::Normal}) {
        if (int(size) > int(largest))
            continue;
        step = ThumbnailCache::scaledTo(step, size);
        ThumbnailCache::store(path, size, mtime, step);
    }
}

// From the picture itself, read once at the size (larger for a tall picture the size does not
// cover). Null when it does not decode, which is recorded so that it is not tried again.
Found decode(const QString &path, const QSize &target, Size size, qint64 mtime,
             DecodedThumbnails *memory)
{
    if (ThumbnailCache::hasFailed(path, mtime))
        return {};
    for (;; size = nextSize(size)) {
        const int edge = int(size);
        const QImage image = PictureDecoder::readFile(path, {edge, edge}, Qt::KeepAspectRatio);
        if (image.isNull()) {
            ThumbnailCache::recordFailure(path, mtime);
            return {};
        }
        if (memory) {
            ++memory->fromPicture;
            memory->insert(DecodedThumbnails::key(path, size, mtime), image);
        }
        if (size == Size::XXLarge || covers(image, size, target))
            return {image, size, true};
    }
}

class ThumbnailResponse;

// What a worker and the response share; the response may be gone before the worker is done.
struct Job
{
    std::mutex mutex;
    ThumbnailResponse *response = nullptr;
    bool cancelled = false;
};

class ThumbnailResponse : public QQuickImageResponse
{
public:
    explicit ThumbnailResponse(std::shared_ptr<Job> job)
        : m_job(std::move(job))
    {
        m_job->response = this;
    }
    ~ThumbnailResponse() override
    {
        const std::lock_guard lock(m_job->mutex);
        m_job->response = nullptr;
    }

    QQuickTextureFactory *textureFactory() const override
    {
        const std::lock_guard lock(m_job->mutex);
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override
    {
        const std::lock_guard lock(m_job->mutex);
        return m_image.isNull() ? QStringLiteral("No thumbnail for this file") : QString();
    }
    void cancel() override
    {
        const std::lock_guard lock(m_job->mutex);
        m_job->cancelled = true;
    }

    // With the job's mutex held. Announced from the response's own thread once it gets there:
    // the caller connects to finished() only after requestImageResponse() has returned.
    void deliver(const QImage &image)
    {
        m_image = image;
        QMetaObject::invokeMethod(
            this, [this] { emit finished(); }, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<Job> m_job;
    QImage m_image;
};

bool cancelled(const std::shared_ptr<Job> &job)
{
    const std::lock_guard lock(job->mutex);
    return job->cancelled;
}

void deliver(const std::shared_ptr<Job> &job, const QImage &image)
{
    ThumbnailResponse *abandoned = nullptr;
    {
        const std::lock_guard lock(job->mutex);
        if (!job->response)
            return;
        // The engine went while the picture was read: the loader thread that would take the
        // response (and free it) has ended, so nothing else ever will.
        const QThread *taker = job->response->thread();
        if (taker && !taker->isFinished())
            job->response->deliver(image);
        else
            abandoned = job->response;
    }
    delete abandoned;
}
} // namespace

ThumbnailProvider::ThumbnailProvider(Loader loader)
    : m_decoded(std::make_shared<DecodedThumbnails>())
    , m_loader(std::move(loader))
{
    quickLane();
    decodingLane();
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMilliseconds);
    QObject::connect(&m_idle, &QTimer::timeout, &m_idle,
                     [decoded = m_decoded] { decoded->clear(); });
}

ThumbnailProvider::~ThumbnailProvider() = default;

QQuickImageResponse *ThumbnailProvider::requestImageResponse(const QString &id,
                                                             const QSize &requestedSize)
{
    const qsizetype slash = id.indexOf(u'/');
    const qreal radius = qMax(0.0, id.left(slash).toDouble());
    const QString path = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    const QSize target =
        requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(320, 180);
    // Called on the image loader's thread; the timer lives on the UI thread.
    QMetaObject::invokeMethod(&m_idle, qOverload<>(&QTimer::start), Qt::QueuedConnection);

    auto job = std::make_shared<Job>();
    auto *response = new ThumbnailResponse(job);
    if (m_loader) {
        decodingLane()->start([job, loader = m_loader, path, target, radius] {
            deliver(job, cancelled(job) ? QImage() : loader(path, target, radius));
        });
        return response;
    }

    quickLane()->start([job, memory = m_decoded, path, target, radius] {
        const std::optional<qint64> mtime =
            cancelled(job) ? std::nullopt : ThumbnailCache::modificationTime(path);
        if (!mtime) {
            deliver(job, {});
            return;
        }
        const Found found = lookUp(path, target, *mtime, memory.get());
        if (!found.needsPicture) {
            deliver(job, tile(found.image, target, radius));
            return;
        }
        decodingLane()->start([job, memory, path, target, radius, size = found.size, mtime] {
            const Found decoded =
                cancelled(job) ? Found() : decode(path, target, size, *mtime, memory.get());
            deliver(job, decoded.image.isNull() ? QImage() : tile(decoded.image, target, radius));
            // After the tile is on its way, and after the tiles still waiting: the next start
            // finds the thumbnail on disk.
            if (!decoded.image.isNull())
                decodingLane()->start([path, image = decoded.image, size = decoded.size,
                                       mtime] { storeAll(path, image, size, *mtime); },
                                      -1);
        });
    });
    return response;
}

ThumbnailProvider::Counts ThumbnailProvider::counts() const
{
    return {m_decoded->fromMemory, m_decoded->fromThumbnailCache, m_decoded->fromPicture};
}

QImage ThumbnailProvider::thumbnail(const QString &path, const QSize &target, qreal radius)
{
    const std::optional<qint64> mtime = ThumbnailCache::modificationTime(path);
    if (!mtime)
        return {};
    Found found = lookUp(path, target, *mtime, nullptr);
    if (found.needsPicture) {
        found = decode(path, target, found.size, *mtime, nullptr);
        if (found.image.isNull())
            return {};
        storeAll(path, found.image, found.size, *mtime);
    }
    return tile(found.image, target, radius);
}

QImage ThumbnailProvider::preview(const QString &fileUrl, const QSize &target, qreal)
{
    const QUrl url(fileUrl);
    if (!url.isLocalFile())
        return {};
    return PictureDecoder::readFile(url.toLocalFile(), target, Qt::KeepAspectRatio);
}

QImage ThumbnailProvider::tile(const QImage &thumbnail, const QSize &target, qreal radius)
{
    const QImage filled =
        thumbnail.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(), QSizeF(target)), radius, radius);
    painter.setClipPath(clip);
    const QPoint offset((target.width() - filled.width()) / 2,
                        (target.height() - filled.height()) / 2);
    painter.drawImage(offset, filled);
    return out;
}
