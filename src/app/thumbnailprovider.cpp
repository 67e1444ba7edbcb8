#include "app/thumbnailprovider.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

ThumbnailProvider::ThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image,
                          QQmlImageProviderBase::ForceAsynchronousImageLoading)
{}

QImage ThumbnailProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype slash = id.indexOf(u'/');
    const qreal radius = qMax(0.0, id.left(slash).toDouble());
    const QString path = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    const QSize target =
        requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(320, 180);
    QImage image = thumbnail(path, target, radius);
    if (size)
        *size = image.size();
    return image;
}

QImage ThumbnailProvider::thumbnail(const QString &path, const QSize &target, qreal radius)
{
    QImageReader reader(path);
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
