#pragma once

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

#include <functional>

// "image://thumbnail/<corner radius in pixels>/<percent-encoded path>": a picture file decoded at
// the size asked for, cropped to fill it and with rounded corners, so no tile decodes a 4K
// picture on the UI thread. Undecodable files give an error, and the tile shows its placeholder.
//
// The work runs on threads of the provider's own that nothing ever waits for: a read that never
// returns (a file on a hung network share) holds one of them, never the engine's image loader,
// and so never the app's quit.
class ThumbnailProvider : public QQuickAsyncImageProvider
{
public:
    using Loader = std::function<QImage(const QString &path, const QSize &target, qreal radius)>;

    // Tests hand in a loader of their own.
    explicit ThumbnailProvider(Loader loader = &ThumbnailProvider::thumbnail);

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

    // Opens only a regular file (checked on what was opened, without waiting on a FIFO).
    static QImage thumbnail(const QString &path, const QSize &target, qreal radius);

private:
    Loader m_loader;
};
