// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "providers/picturecheck.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSize>

#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
// What a structural walk of the data finds, and the size its header gives.
enum class Data { Whole, CutShort, Broken };

struct Walk
{
    Data data = Data::Broken;
    QSize size;
};

quint32 byteAt(const QByteArray &bytes, qsizetype at)
{
    return static_cast<unsigned char>(bytes.at(at));
}

quint32 bigEndian16(const QByteArray &bytes, qsizetype at)
{
    return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1);
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

quint32 littleEndian16(const QByteArray &bytes, qsizetype at)
{
    return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

quint32 littleEndian24(const QByteArray &bytes, qsizetype at)
{
    return littleEndian16(bytes, at) | byteAt(bytes, at + 2) << 16;
}

quint32 littleEndian32(const QByteArray &bytes, qsizetype at)
{
    return littleEndian16(bytes, at) | littleEndian16(bytes, at + 2) << 16;
}

bool startsWith(const QByteArray &bytes, qsizetype at, const char *text)
{
    const auto length = qsizetype(std::strlen(text));
    return at + length <= bytes.size() && std::memcmp(bytes.constData() + at, text, length) == 0;
}

// IHDR, then chunks up to IEND; their checksums are for the decoder.
Walk pngWalk(const QByteArray &bytes)
{
    Walk walk;
    if (bytes.size() < 33) {
        walk.data = Data::CutShort;
        return walk;
    }
    if (bigEndian32(bytes, 8) != 13 || !startsWith(bytes, 12, "IHDR"))
        return walk;
    const quint32 width = bigEndian32(bytes, 16);
    const quint32 height = bigEndian32(bytes, 20);
    if (width > 0x7fffffffU || height > 0x7fffffffU)
        return walk;
    walk.size = QSize(int(width), int(height));
    qsizetype at = 8;
    walk.data = Data::CutShort;
    while (at + 12 <= bytes.size()) {
        const quint32 length = bigEndian32(bytes, at);
        if (length > 0x7fffffffU) {
            walk.data = Data::Broken;
            return walk;
        }
        const qint64 end = qint64(at) + 12 + length;
        if (end > bytes.size())
            return walk;
        if (startsWith(bytes, at + 4, "IEND")) {
            walk.data = Data::Whole;
            return walk;
        }
        at = qsizetype(end);
    }
    return walk;
}

bool isStartOfFrame(quint32 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers and segments up to the end-of-image marker, with the size of the first frame. Libjpeg
// would fill a picture cut short with grey and call it decoded.
Data jpegData(const QByteArray &bytes, QSize &frame)
{
    const qsizetype size = bytes.size();
    qsizetype at = 2;
    while (true) {
        if (at >= size)
            return Data::CutShort;
        if (byteAt(bytes, at) != 0xFF)
            return Data::Broken;
        while (at < size && byteAt(bytes, at) == 0xFF)
            ++at;
        if (at >= size)
            return Data::CutShort;
        const quint32 marker = byteAt(bytes, at++);
        if (marker == 0xD9)
            return Data::Whole;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0x00 || marker == 0xD8)
            return Data::Broken;
        if (at + 2 > size)
            return Data::CutShort;
        const quint32 length = bigEndian16(bytes, at);
        if (length < 2)
            return Data::Broken;
        // Precision, then height and width.
        if (isStartOfFrame(marker) && !frame.isValid()) {
            if (length < 7 || at + 7 > size)
                return Data::CutShort;
            frame = QSize(int(bigEndian16(bytes, at + 5)), int(bigEndian16(bytes, at + 3)));
        }
        at += length;
        if (at > size)
            return Data::CutShort;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: a 0xFF in it is followed by a stuffed zero or a restart marker;
        // anything else starts the next marker.
        while (true) {
            const void *found = std::memchr(bytes.constData() + at, 0xFF, std::size_t(size - at));
            if (!found)
                return Data::CutShort;
            at = static_cast<const char *>(found) - bytes.constData();
            if (at + 1 >= size)
                return Data::CutShort;
            const quint32 next = byteAt(bytes, at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                at += 2;
            else if (next == 0xFF)
                at += 1;
            else
                break;
        }
    }
}

Walk jpegWalk(const QByteArray &bytes)
{
    Walk walk;
    walk.data = jpegData(bytes, walk.size);
    return walk;
}

// The RIFF container and the size its first image chunk gives: VP8 (lossy), VP8L (lossless) or
// VP8X (extended, with the canvas size and later chunks holding the picture or its frames).
Walk webpWalk(const QByteArray &bytes)
{
    Walk header;
    const qint64 end = 8 + qint64(littleEndian32(bytes, 4));
    if (end > bytes.size()) {
        header.data = Data::CutShort;
        return header;
    }
    bool extended = false;
    bool picture = false;
    qsizetype at = 12;
    while (at + 8 <= end) {
        const quint32 length = littleEndian32(bytes, at + 4);
        const qsizetype payload = at + 8;
        if (payload + qint64(length) > end)
            return header;
        const bool first = at == 12;
        if (startsWith(bytes, at, "VP8 ")) {
            // A key frame's tag, its start code, then 14 bits each of width and height.
            if (length < 10 || (byteAt(bytes, payload) & 1) != 0 ||
                !startsWith(bytes, payload + 3, "\x9d\x01\x2a"))
                return header;
            if (first)
                header.size = QSize(int(littleEndian16(bytes, payload + 6) & 0x3FFF),
                                    int(littleEndian16(bytes, payload + 8) & 0x3FFF));
            picture = true;
        } else if (startsWith(bytes, at, "VP8L")) {
            // A signature byte, then width - 1 and height - 1 in 14 bits each.
            if (length < 5 || byteAt(bytes, payload) != 0x2F)
                return header;
            const quint32 bits = littleEndian32(bytes, payload + 1);
            if (first)
                header.size = QSize(int(bits & 0x3FFF) + 1, int(bits >> 14 & 0x3FFF) + 1);
            picture = true;
        } else if (startsWith(bytes, at, "VP8X") && first) {
            // Flags and reserved bytes, then canvas width - 1 and height - 1 in 24 bits each.
            if (length < 10)
                return header;
            header.size = QSize(int(littleEndian24(bytes, payload + 4)) + 1,
                                int(littleEndian24(bytes, payload + 7)) + 1);
            extended = true;
        } else if (startsWith(bytes, at, "ANMF") && extended) {
            picture = true;
        } else if (first) {
            return header;
        }
        at = payload + qsizetype(length) + qsizetype(length & 1);
    }
    if (!picture || header.size.isEmpty())
        return header;
    header.data = Data::Whole;
    return header;
}

// The logical screen's size; the trailer ends the data.
Walk gifWalk(const QByteArray &bytes)
{
    Walk walk;
    if (bytes.size() < 14) {
        walk.data = Data::CutShort;
        return walk;
    }
    walk.size = QSize(int(littleEndian16(bytes, 6)), int(littleEndian16(bytes, 8)));
    walk.data = byteAt(bytes, bytes.size() - 1) == 0x3B ? Data::Whole : Data::CutShort;
    return walk;
}

// The size the info header gives (a negative height is a top-down picture), and the file size
// the header gives, where the writer filled it in.
Walk bmpWalk(const QByteArray &bytes)
{
    Walk walk;
    if (bytes.size() < 26) {
        walk.data = Data::CutShort;
        return walk;
    }
    if (littleEndian32(bytes, 14) == 12) {
        walk.size = QSize(int(littleEndian16(bytes, 18)), int(littleEndian16(bytes, 20)));
    } else {
        const auto width = qint32(littleEndian32(bytes, 18));
        const auto height = qint32(littleEndian32(bytes, 22));
        if (width <= 0 || height == std::numeric_limits<qint32>::min())
            return walk;
        walk.size = QSize(width, height < 0 ? -height : height);
    }
    const quint32 fileSize = littleEndian32(bytes, 2);
    walk.data = fileSize != 0 && fileSize > quint32(bytes.size()) ? Data::CutShort : Data::Whole;
    return walk;
}

QByteArray readerFormat(PictureCheck::Format format)
{
    switch (format) {
    case PictureCheck::Format::Png:
        return "png";
    case PictureCheck::Format::Jpeg:
        return "jpeg";
    case PictureCheck::Format::Webp:
        return "webp";
    case PictureCheck::Format::Gif:
        return "gif";
    case PictureCheck::Format::Bmp:
        return "bmp";
    case PictureCheck::Format::Unknown:
        break;
    }
    return {};
}

QString sizeText(const QSize &size)
{
    return u"%1 × %2 pixels"_s.arg(size.width()).arg(size.height());
}

// Enough for the largest picture that passes, at four bytes a pixel; Qt's default (128 MiB)
// would refuse some of them. The limit is the process's, so it is raised once, never lowered
// (PictureDecoder keeps thumbnails within the default).
void allowLargestPicture()
{
    static const bool raised = [] {
        constexpr qint64 mebibyte = qint64(1024) * 1024;
        const int needed = int((PictureCheck::maxPixels * 4 + mebibyte - 1) / mebibyte);
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < needed)
            QImageReader::setAllocationLimit(needed);
        return true;
    }();
    Q_UNUSED(raised);
}
} // namespace

PictureCheck::Format PictureCheck::format(const QByteArray &bytes)
{
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n"))
        return Format::Png;
    if (startsWith(bytes, 0, "\xff\xd8\xff"))
        return Format::Jpeg;
    if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP"))
        return Format::Webp;
    if (startsWith(bytes, 0, "GIF87a") || startsWith(bytes, 0, "GIF89a"))
        return Format::Gif;
    // "BM", then a header of a known length after the file size and offset.
    if (startsWith(bytes, 0, "BM") && bytes.size() >= 18) {
        const quint32 info = littleEndian32(bytes, 14);
        if (info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 ||
            info == 124)
            return Format::Bmp;
    }
    return Format::Unknown;
}

std::optional<QString> PictureCheck::problem(const QByteArray &bytes)
{
    const Format kind = format(bytes);
    if (kind == Format::Unknown)
        return u"it is not a picture in a known format (PNG, JPEG, WebP, GIF or BMP)"_s;

    Walk walk;
    switch (kind) {
    case Format::Png:
        walk = pngWalk(bytes);
        break;
    case Format::Jpeg:
        walk = jpegWalk(bytes);
        break;
    case Format::Webp:
        walk = webpWalk(bytes);
        break;
    case Format::Gif:
        walk = gifWalk(bytes);
        break;
    case Format::Bmp:
        walk = bmpWalk(bytes);
        break;
    case Format::Unknown:
        break;
    }
    if (walk.data == Data::CutShort)
        return u"its data ends before the picture does"_s;
    if (walk.data == Data::Broken)
        return u"its data is damaged"_s;
    // The header's own size, read here rather than by Qt's reader: the same whichever readers are
    // installed, and known before a decoder allocates anything.
    const QSize size = walk.size;
    if (!size.isValid() || size.isEmpty())
        return u"its header gives no size"_s;
    if (size.width() > maxSide || size.height() > maxSide)
        return sizeText(size) + u" is more than %1 on a side"_s.arg(maxSide);
    if (qint64(size.width()) * size.height() > maxPixels)
        return sizeText(size) + u" is more than %1 megapixels"_s.arg(maxPixels / 1'000'000);

    // Without a reader for the format (WebP without Qt's plugin), the structure and the header's
    // size are all that can be checked.
    const QByteArray name = readerFormat(kind);
    if (!QImageReader::supportedImageFormats().contains(name))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, name);
    reader.setDecideFormatFromContent(false);
    // JPEG decodes all of its data at an eighth of the size, in an eighth of the memory.
    if (kind == Format::Jpeg)
        reader.setScaledSize(QSize((size.width() + 7) / 8, (size.height() + 7) / 8));
    allowLargestPicture();
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return u"its data is damaged and does not decode"_s;
    return std::nullopt;
}
