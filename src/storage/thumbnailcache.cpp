// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/thumbnailcache.h"

#include "base/privatepath.h"
#include "storage/picturedecoder.h"
#include "storage/posixfiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr char uriKey[] = "Thumb::URI";
constexpr char mtimeKey[] = "Thumb::MTime";
constexpr char sizeKey[] = "Thumb::Size";
constexpr char mimeKey[] = "Thumb::Mime";

// The folder, made 0700 where missing; only a real folder of the user's holds thumbnails.
bool makePrivateFolder(const QString &path)
{
    PrivatePath::makeFolder(path, PrivatePath::ownerFolder);
    struct stat st = {};
    return ::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

QString failureFolder()
{
    return ThumbnailCache::directory() + u"/fail/velmorra-"_s + QStringLiteral(VELMORRA_VERSION);
}

// By the extension, as the gallery lists pictures: sniffing would open the picture again.
QString mimeOf(const QString &picturePath)
{
    const QString ext = QFileInfo(picturePath).suffix().toLower();
    if (ext == u"png")
        return u"image/png"_s;
    if (ext == u"jpg" || ext == u"jpeg")
        return u"image/jpeg"_s;
    if (ext == u"webp")
        return u"image/webp"_s;
    return {};
}

std::optional<qint64> fileSize(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return qint64(st.st_size);
}

// Where the optional size was written it must match too: a picture rewritten within the same
// second keeps its modification time.
bool sameSize(const QImage &thumbnail, const QString &picturePath)
{
    const QString written = thumbnail.text(QString::fromLatin1(sizeKey));
    return written.isEmpty() ||
           std::optional<qint64>(written.toLongLong()) == fileSize(picturePath);
}

bool writeAtomically(const QString &folder, const QString &path, const QImage &image)
{
    if (!makePrivateFolder(folder))
        return false;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return false;
    }
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".velmorra-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = PrivatePath::createFile(temporary, PrivatePath::ownerFile);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = PrivatePath::writeAll(fd, png);
    ok = ::close(fd) == 0 && ok;
    // Replacing is right here: a thumbnail of an older state of the picture is out of date.
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}
} // namespace

QString ThumbnailCache::directory()
{
    // $XDG_CACHE_HOME, else ~/.cache.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           u"/thumbnails"_s;
}

QString ThumbnailCache::folderName(Size size)
{
    switch (size) {
    case Size::Normal:
        return u"normal"_s;
    case Size::Large:
        return u"large"_s;
    case Size::XLarge:
        return u"x-large"_s;
    case Size::XXLarge:
        break;
    }
    return u"xx-large"_s;
}

ThumbnailCache::Size ThumbnailCache::sizeCovering(const QSize &pixels)
{
    // A 16:9 picture's thumbnail is as wide as the size and 9/16 of it high.
    const int needed = qMax(pixels.width(), (pixels.height() * 16 + 8) / 9);
    for (const Size size : {Size::Normal, Size::Large, Size::XLarge}) {
        if (needed <= int(size))
            return size;
    }
    return Size::XXLarge;
}

QByteArray ThumbnailCache::uriOf(const QString &picturePath)
{
    // Escaped like GLib's g_filename_to_uri(), which the file managers name thumbnails by.
    static const QByteArray kept = "!$&'()*+,-./:=@_~";
    const QByteArray path = QFile::encodeName(QFileInfo(picturePath).absoluteFilePath());
    QByteArray uri = "file://";
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            kept.contains(c)) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[u >> 4];
            uri += hex[u & 0xF];
        }
    }
    return uri;
}

QString ThumbnailCache::pathOf(const QString &picturePath, Size size)
{
    const QByteArray md5 =
        QCryptographicHash::hash(uriOf(picturePath), QCryptographicHash::Md5).toHex();
    return directory() + u'/' + folderName(size) + u'/' + QString::fromLatin1(md5) + u".png"_s;
}

std::optional<qint64> ThumbnailCache::modificationTime(const QString &picturePath)
{
    struct stat st = {};
    const QByteArray native = QFile::encodeName(picturePath);
    // A picture the user may no longer read shows no thumbnail either.
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(native.constData(), R_OK) != 0)
        return std::nullopt;
    return qint64(st.st_mtim.tv_sec);
}

QImage ThumbnailCache::load(const QString &picturePath, Size size, qint64 mtime)
{
    QImageReader reader(pathOf(picturePath, size), "png");
    // Some writers put the text after the pixels: read the whole (small) file, then check.
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.text(QString::fromLatin1(uriKey)).toUtf8() != uriOf(picturePath))
        return {};
    // Some writers add a fraction of a second; the whole seconds must match.
    bool ok = false;
    const QString stamp = image.text(QString::fromLatin1(mtimeKey));
    const qint64 seconds = stamp.section(u'.', 0, 0).toLongLong(&ok);
    if (!ok || seconds != mtime || !sameSize(image, picturePath))
        return {};
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return image;
}

QImage ThumbnailCache::scaledTo(const QImage &picture, Size size)
{
    const int edge = int(size);
    if (picture.width() <= edge && picture.height() <= edge)
        return picture;
    return picture.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool ThumbnailCache::store(const QString &picturePath, Size size, qint64 mtime,
                           const QImage &picture)
{
    if (picture.isNull())
        return false;
    QImage thumbnail = scaledTo(picture, size);
    if (thumbnail.format() == QImage::Format_ARGB32_Premultiplied)
        thumbnail = thumbnail.convertToFormat(QImage::Format_ARGB32);
    thumbnail.setText(QString::fromLatin1(uriKey), QString::fromUtf8(uriOf(picturePath)));
    thumbnail.setText(QString::fromLatin1(mtimeKey), QString::number(mtime));
    if (const std::optional<qint64> bytes = fileSize(picturePath))
        thumbnail.setText(QString::fromLatin1(sizeKey), QString::number(*bytes));
    const QString mime = mimeOf(picturePath);
    if (!mime.isEmpty())
        thumbnail.setText(QString::fromLatin1(mimeKey), mime);
    return writeAtomically(directory() + u'/' + folderName(size), pathOf(picturePath, size),
                           thumbnail);
}

bool ThumbnailCache::storeFromBytes(const QString &picturePath, const QByteArray &bytes)
{
    const std::optional<qint64> mtime = modificationTime(picturePath);
    if (!mtime)
        return false;
    const QImage picture =
        PictureDecoder::read(bytes, {int(Size::XLarge), int(Size::XLarge)}, Qt::KeepAspectRatio);
    if (picture.isNull()) {
        recordFailure(picturePath, *mtime);
        return false;
    }
    // Largest first, each from the one before: one decode for all three.
    QImage step = picture;
    bool ok = true;
    for (const Size size : {Size::XLarge, Size::Large, Size::Normal}) {
        step = scaledTo(step, size);
        ok = store(picturePath, size, *mtime, step) && ok;
    }
    return ok;
}

void ThumbnailCache::recordFailure(const QString &picturePath, qint64 mtime)
{
    // The standard's failure mark: an empty PNG carrying the URI and time of the failed picture.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    mark.setText(QString::fromLatin1(uriKey), QString::fromUtf8(uriOf(picturePath)));
    mark.setText(QString::fromLatin1(mtimeKey), QString::number(mtime));
    if (const std::optional<qint64> bytes = fileSize(picturePath))
        mark.setText(QString::fromLatin1(sizeKey), QString::number(*bytes));
    const QByteArray md5 =
        QCryptographicHash::hash(uriOf(picturePath), QCryptographicHash::Md5).toHex();
    writeAtomically(failureFolder(), failureFolder() + u'/' + QString::fromLatin1(md5) + u".png"_s,
                    mark);
}

bool ThumbnailCache::hasFailed(const QString &picturePath, qint64 mtime)
{
    const QByteArray md5 =
        QCryptographicHash::hash(uriOf(picturePath), QCryptographicHash::Md5).toHex();
    QImageReader reader(failureFolder() + u'/' + QString::fromLatin1(md5) + u".png"_s, "png");
    const QImage mark = reader.read();
    return !mark.isNull() &&
           mark.text(QString::fromLatin1(uriKey)).toUtf8() == uriOf(picturePath) &&
           mark.text(QString::fromLatin1(mtimeKey)).section(u'.', 0, 0).toLongLong() == mtime &&
           sameSize(mark, picturePath);
}
