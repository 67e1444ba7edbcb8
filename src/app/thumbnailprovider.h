#pragma once

#include <QQuickImageProvider>

// "image://thumbnail/<corner radius in pixels>/<percent-encoded path>": a picture file decoded on
// the image loader's thread at the size asked for, cropped to fill it and with rounded corners, so
// no tile decodes a 4K picture on the UI thread. Undecodable files give an error, and the tile
// shows its placeholder.
class ThumbnailProvider : public QQuickImageProvider
{
public:
    ThumbnailProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static QImage thumbnail(const QString &path, const QSize &target, qreal radius);
};
