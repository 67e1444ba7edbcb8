#include "app/thumbnailprovider.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextureFactory>
#include <QThreadPool>
#include <QUrl>

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int workerCount = 4;

// Never destroyed, so never waited for at exit, whatever its threads are stuck in.
QThreadPool *workers()
{
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(workerCount);
        return threads;
    }();
    return pool;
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

    // With the job's mutex held.
    void deliver(const QImage &image)
    {
        m_image = image;
        emit finished();
    }

private:
    std::shared_ptr<Job> m_job;
    QImage m_image;
};
} // namespace

ThumbnailProvider::ThumbnailProvider(Loader loader)
    : m_loader(std::move(loader))
{
    workers();
}

QQuickImageResponse *ThumbnailProvider::requestImageResponse(const QString &id,
                                                             const QSize &requestedSize)
{
    const qsizetype slash = id.indexOf(u'/');
    const qreal radius = qMax(0.0, id.left(slash).toDouble());
    const QString path = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    const QSize target =
        requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(320, 180);

    auto job = std::make_shared<Job>();
    auto *response = new ThumbnailResponse(job);
    workers()->start([job, loader = m_loader, path, target, radius] {
        bool cancelled = false;
        {
            const std::lock_guard lock(job->mutex);
            cancelled = job->cancelled;
        }
        const QImage image = cancelled ? QImage() : loader(path, target, radius);
        const std::lock_guard lock(job->mutex);
        if (job->response)
            job->response->deliver(image);
    });
    return response;
}

QImage ThumbnailProvider::thumbnail(const QString &path, const QSize &target, qreal radius)
{
    // Opening a FIFO for reading would wait for a writer; a device is no picture either.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }

    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        // Let the decoder scale down (JPEG does it cheaply) to just cover the target.
        const QSize covering = full.scaled(target, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < full.width())
            reader.setScaledSize(covering);
    }
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return {};

    const QImage filled =
        decoded.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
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
