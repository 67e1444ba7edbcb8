// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/picturedecoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool hasPalette(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
           format == QImage::Format_Indexed8;
}

// Opening a FIFO for reading would wait for a writer; a device is no picture either. Fills `st`.
bool openRegular(const QString &path, QFile &file, struct stat &st)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QImage trueColour(const QImage &image)
{
    if (image.format() == QImage::Format_RGB32 ||
        image.format() == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}
} // namespace

QImage PictureDecoder::read(QIODevice *device, const QSize &bounds, Qt::AspectRatioMode mode)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    QSize full = reader.size();
    // The size is before the EXIF rotation; a quarter turn swaps it.
    if (full.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        full.transpose();
    const bool scalable = full.isValid() && !full.isEmpty() && bounds.isValid() &&
                          !bounds.isEmpty() && !hasPalette(reader.imageFormat());
    QSize wanted;
    if (scalable) {
        wanted = full.scaled(bounds, mode);
        // Let the decoder scale down (JPEG does it cheaply, at no more memory than the result).
        if (wanted.width() < full.width() && wanted.height() < full.height())
            reader.setScaledSize(
                reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
                    ? wanted.transposed()
                    : wanted);
    }
    // Qt's own default limit, whatever the process's is (the check of pictures before they are
    // stored raises it): a thumbnail never takes more than this, at the four bytes a pixel every
    // picture is converted to. Only JPEG decodes straight to the smaller size; the others decode
    // whole, then scale.
    constexpr qint64 maxDecodedBytes = qint64(128) * 1024 * 1024;
    const QSize allocated =
        reader.scaledSize().isValid() && reader.format() == "jpeg" ? reader.scaledSize() : full;
    if (allocated.isValid() && qint64(allocated.width()) * allocated.height() * 4 > maxDecodedBytes)
        return {};
    QImage decoded = reader.read();
    if (decoded.isNull())
        return {};
    decoded = trueColour(decoded);
    if (!bounds.isValid() || bounds.isEmpty())
        return decoded;
    const QSize target = decoded.size().scaled(bounds, mode);
    if (target.width() >= decoded.width() || target.height() >= decoded.height())
        return decoded;
    return decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PictureDecoder::read(const QByteArray &bytes, const QSize &bounds, Qt::AspectRatioMode mode)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return read(&buffer, bounds, mode);
}

QImage PictureDecoder::readFile(const QString &path, const QSize &bounds, Qt::AspectRatioMode mode)
{
    QFile file;
    struct stat st = {};
    if (!openRegular(path, file, st))
        return {};
    return read(&file, bounds, mode);
}

std::optional<QByteArray> PictureDecoder::readBytes(const QString &path, qint64 maxBytes)
{
    QFile file;
    struct stat st = {};
    if (!openRegular(path, file, st) || st.st_size > maxBytes)
        return std::nullopt;
    // At most one byte past the limit: a file that grew since is refused too.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxBytes)
        return std::nullopt;
    return bytes;
}
