// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QIODevice;

// Decodes a picture no larger than it is shown, into a 32-bit image whatever the file holds.
// Palette and 1-bit pictures are decoded whole and converted before scaling: scaling them as
// they are, or letting the PNG decoder scale them, turns their colours into black-and-white
// noise.
class PictureDecoder
{
public:
    // Down to the smallest size that still covers `bounds` (Qt::KeepAspectRatioByExpanding) or
    // fits in it (Qt::KeepAspectRatio); never up. An invalid `bounds` keeps the full size. Null
    // when the data is no picture.
    static QImage read(QIODevice *device, const QSize &bounds, Qt::AspectRatioMode mode);
    static QImage read(const QByteArray &bytes, const QSize &bounds, Qt::AspectRatioMode mode);
    // Opens only a regular file, checked on what was opened and without waiting on a FIFO.
    static QImage readFile(const QString &path, const QSize &bounds, Qt::AspectRatioMode mode);
    // The bytes of a regular file, opened the same way; nothing when it is no regular file,
    // cannot be read or holds more than `maxBytes`.
    static std::optional<QByteArray> readBytes(const QString &path, qint64 maxBytes);
};
