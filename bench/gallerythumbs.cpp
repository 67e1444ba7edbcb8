// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// One screen of gallery thumbnails, produced the way the gallery asks for them (all requests at
// once, as the view creates its tiles), beside the reference: reading the cached thumbnail files
// of that screen.
//
//   bench_gallerythumbs [--pictures 1000] [--newest png|jpeg] [--tiles 24] [--width 240]
//                       [--runs 3]
//
// Pictures are generated into a temporary folder and removed at the end: the newest screenful
// (and the next) as real files, 4K PNGs (5504x3072) or 1920x1080 JPEGs, the older ones as hard
// links to a JPEG, so that 10,000 pictures take little disk and time. The thumbnail cache is a
// temporary one too ($XDG_CACHE_HOME is set before anything reads it); the user's is never
// touched. The operating system's file cache is not dropped: "cold" means no thumbnail anywhere,
// not a cold disk.

#include "app/thumbnailprovider.h"
#include "storage/picturedecoder.h"
#include "storage/thumbnailcache.h"
#include "support/benchpictures.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using Size = ThumbnailCache::Size;

using namespace BenchPictures;

namespace {
// Newest first.
QStringList makeGallery(const QString &folder, int count, bool pngFirst, int screen)
{
    std::fprintf(stderr, "generating %d pictures in %s...\n", count, qPrintable(folder));
    const QByteArray jpeg = encoded(photoLike({1920, 1080}, 1), "JPG", 90);
    const QByteArray png = pngFirst ? encoded(photoLike({5504, 3072}, 2), "PNG") : QByteArray();
    const QString linked = folder + u"/.source.jpg"_s;
    writeFile(linked, jpeg);
    QStringList newestFirst;
    for (int i = 0; i < count; ++i) {
        const bool real = i < 2 * screen;
        const bool asPng = pngFirst && i < screen;
        const QString path = folder + u"/wallpaper_%1.%2"_s.arg(count - i, 5, 10, QChar(u'0'))
                                          .arg(asPng ? u"png"_s : u"jpg"_s);
        if (real)
            writeFile(path, asPng ? png : jpeg);
        else
            ::link(QFile::encodeName(linked).constData(), QFile::encodeName(path).constData());
        newestFirst << path;
    }
    std::fprintf(stderr, "  newest: %s, %.1f MiB each\n", pngFirst ? "4K PNG" : "JPEG",
                 double(pngFirst ? png.size() : jpeg.size()) / 1048576.0);
    return newestFirst;
}

QString tileId(const QString &path)
{
    return u"10/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

// All tiles asked for at once, as the view does; the time until the last has arrived.
double screenOfTiles(ThumbnailProvider &provider, const QStringList &paths, QSize tile, int *failed)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QQuickImageResponse>> responses;
    int pending = int(paths.size());
    for (const QString &path : paths) {
        responses.emplace_back(provider.requestImageResponse(tileId(path), tile));
        QObject::connect(responses.back().get(), &QQuickImageResponse::finished,
                         responses.back().get(), [&pending] { --pending; });
    }
    while (pending > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    for (const auto &response : responses) {
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        if (!factory || factory->image().isNull())
            ++*failed;
    }
    return ms;
}

// Until the thumbnails the cold run writes after its tiles are all on disk.
void waitForThumbnails(const QStringList &paths, Size size)
{
    for (const QString &path : paths) {
        const qint64 mtime = ThumbnailCache::modificationTime(path).value_or(0);
        while (ThumbnailCache::load(path, Size::Normal, mtime).isNull() ||
               ThumbnailCache::load(path, size, mtime).isNull())
            QThread::msleep(5);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({u"pictures"_s, u"Pictures in the gallery."_s, u"n"_s, u"1000"_s});
    parser.addOption({u"newest"_s, u"png (4K) or jpeg."_s, u"kind"_s, u"png"_s});
    parser.addOption({u"tiles"_s, u"Tiles on one screen."_s, u"n"_s, u"24"_s});
    parser.addOption({u"width"_s, u"Tile width in pixels (130 high)."_s, u"px"_s, u"240"_s});
    parser.addOption({u"runs"_s, u"Runs of each measurement (median)."_s, u"n"_s, u"3"_s});
    parser.process(app);
    const int count = parser.value(u"pictures"_s).toInt();
    const bool pngFirst = parser.value(u"newest"_s) == u"png";
    const int tiles = qMin(parser.value(u"tiles"_s).toInt(), count);
    const QSize tile(parser.value(u"width"_s).toInt(), 130);
    const QSize resized(tile.width() + 12, 130);
    const int runs = qMax(1, parser.value(u"runs"_s).toInt());
    const Size step = ThumbnailCache::sizeCovering(tile);

    QTemporaryDir pictures;
    const QStringList gallery = makeGallery(pictures.path(), count, pngFirst, tiles);
    const QStringList screen = gallery.mid(0, tiles);

    int failed = 0;
    std::vector<double> cold, warm, memory, resize, referenceRead, referenceDecode, oneThread;
    for (int run = 0; run < runs; ++run) {
        QDir(ThumbnailCache::directory()).removeRecursively();
        // As before: every tile from its picture, one after the other, nothing kept.
        {
            QElapsedTimer clock;
            clock.start();
            for (const QString &path : screen)
                PictureDecoder::readFile(path, tile, Qt::KeepAspectRatioByExpanding);
            oneThread.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        {
            ThumbnailProvider provider;
            cold.push_back(screenOfTiles(provider, screen, tile, &failed));
            waitForThumbnails(screen, step);
        }
        // The reference: the cached thumbnails of the screen read (and decoded) one by one.
        {
            QElapsedTimer clock;
            clock.start();
            for (const QString &path : screen) {
                QFile file(ThumbnailCache::pathOf(path, step));
                if (file.open(QIODevice::ReadOnly))
                    file.readAll();
            }
            referenceRead.push_back(double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            for (const QString &path : screen)
                QImageReader(ThumbnailCache::pathOf(path, step)).read();
            referenceDecode.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        ThumbnailProvider provider; // a new start: nothing in memory
        warm.push_back(screenOfTiles(provider, screen, tile, &failed));
        memory.push_back(screenOfTiles(provider, screen, tile, &failed));
        resize.push_back(screenOfTiles(provider, screen, resized, &failed));
        if (provider.counts().fromPicture != 0)
            ++failed;
    }

    const double readRef = median(referenceRead);
    const double decodeRef = median(referenceDecode);
    std::printf("gallery thumbnails: %d pictures, newest %s, one screen of %d tiles %dx%d "
                "(thumbnail size %d), %d cores, median of %d\n",
                count, pngFirst ? "4K PNG 5504x3072" : "JPEG 1920x1080", tiles, tile.width(),
                tile.height(), int(step), QThread::idealThreadCount(), runs);
    std::printf("%-44s %10s %14s\n", "figure", "ms", "x reference");
    const auto row = [&](const char *name, double ms) {
        std::printf("%-44s %10.1f %14.2f\n", name, ms, ms / decodeRef);
    };
    row("reference: read+decode cached thumbnails", decodeRef);
    std::printf("%-44s %10.2f %14s\n", "reference: read cached thumbnail bytes only", readRef, "");
    row("before: decode pictures on one thread", median(oneThread));
    row("first screen cold (no thumbnail anywhere)", median(cold));
    row("first screen warm (thumbnail cache)", median(warm));
    row("scroll back (memory)", median(memory));
    row("resize by 12 px (memory)", median(resize));
    std::printf("failed tiles or pictures read again: %d\n", failed);
    return failed == 0 ? 0 : 1;
}
