// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "storage/thumbnailcache.h"

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

struct DecodedThumbnails;

// "image://thumbnail/<corner radius in pixels>/<percent-encoded path>": a picture's thumbnail at
// the size asked for, cropped to fill it and with rounded corners, so no tile decodes a 4K
// picture on the UI thread. Undecodable files give an error, and the tile shows its placeholder.
//
// Thumbnails are decoded at one of the desktop thumbnail cache's few sizes, whatever the tile's
// pixel size, and kept in a bounded memory cache: a tile scrolled back into view or resized is
// cut from memory, else from the desktop's thumbnail cache, and its picture is read only when
// neither has it, once, which then writes the thumbnail there. Requests decode in parallel on
// as many threads as there are cores, in the order the view asks for them (visible tiles
// first); a tile gone from view before its turn costs nothing.
//
// The work runs on threads of the provider's own that nothing ever waits for: a read that never
// returns (a file on a hung network share) holds one of them, never the engine's image loader,
// and so never the app's quit.
class ThumbnailProvider : public QQuickAsyncImageProvider
{
public:
    using Loader = std::function<QImage(const QString &path, const QSize &target, qreal radius)>;

    // A loader of one's own replaces both caches: the preview's (see preview()) and tests'.
    explicit ThumbnailProvider(Loader loader = {});
    ~ThumbnailProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;

    // The tile without the memory cache: from the thumbnail cache, else from the file (opened
    // only when it is a regular file, without waiting on a FIFO), which then writes the
    // thumbnail.
    static QImage thumbnail(const QString &path, const QSize &target, qreal radius);
    // For the preview, "image://picture/0/<percent-encoded file URL>": the whole picture fitted
    // into `target`, no corners.
    static QImage preview(const QString &fileUrl, const QSize &target, qreal radius);
    // A decoded thumbnail cropped to fill `target`, corners rounded.
    static QImage tile(const QImage &thumbnail, const QSize &target, qreal radius);

    // How many tiles were cut from memory, and how many needed the picture file itself.
    struct Counts
    {
        int fromMemory = 0;
        int fromThumbnailCache = 0;
        int fromPicture = 0;
    };
    Counts counts() const;

private:
    std::shared_ptr<DecodedThumbnails> m_decoded;
    Loader m_loader;
    // The memory goes once the gallery has asked for nothing for a while (the window closed).
    QTimer m_idle;
};
