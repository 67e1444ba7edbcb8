// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The desktop's shared thumbnail cache, $XDG_CACHE_HOME/thumbnails: file managers and the
// gallery read each other's thumbnails. A thumbnail is a PNG named by the MD5 of the picture's
// file URI and carries that URI and the picture's modification time; it counts only while both
// still match. Folders are the user's alone (0700) and so are thumbnails (0600): a picture only
// the user may read must not show to others through its thumbnail. Safe to use from any thread.
class ThumbnailCache
{
public:
    // The sizes of the standard, by their longest edge in pixels.
    enum class Size { Normal = 128, Large = 256, XLarge = 512, XXLarge = 1024 };

    static QString directory();
    static QString folderName(Size size);
    // The smallest size whose thumbnail of a 16:9 picture covers `pixels`; the largest when none
    // does.
    static Size sizeCovering(const QSize &pixels);
    // The file URI the thumbnail is named by and carries, escaped as the desktop's file managers
    // escape it, so that they find the same thumbnail.
    static QByteArray uriOf(const QString &picturePath);
    static QString pathOf(const QString &picturePath, Size size);
    // The picture's modification time in whole seconds, which thumbnails are checked against;
    // nothing when it is no regular file or the user may not read it.
    static std::optional<qint64> modificationTime(const QString &picturePath);

    // A thumbnail made for this very picture as it is now (same URI, same modification time);
    // null otherwise.
    static QImage load(const QString &picturePath, Size size, qint64 mtime);
    // `picture` scaled down to fit the size (never up).
    static QImage scaledTo(const QImage &picture, Size size);
    // Writes the thumbnail through a temporary file in the same folder, so that no reader ever
    // sees half of it.
    static bool store(const QString &picturePath, Size size, qint64 mtime, const QImage &picture);
    // The thumbnails of a picture just stored, from the bytes already in memory: decoded once and
    // written at the sizes the gallery and file managers show. False when the bytes do not
    // decode.
    static bool storeFromBytes(const QString &picturePath, const QByteArray &bytes);

    // Pictures that could not be decoded are recorded, so that they are not tried again until
    // they change.
    static void recordFailure(const QString &picturePath, qint64 mtime);
    static bool hasFailed(const QString &picturePath, qint64 mtime);
};
