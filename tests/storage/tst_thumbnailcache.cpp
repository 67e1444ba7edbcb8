// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/picturedecoder.h"
#include "storage/thumbnailcache.h"
#include "support/testpictures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Size = ThumbnailCache::Size;
using TestPictures::encoded;

namespace {
int modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool setMtime(const QString &path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A plain red picture stored as a 1-bit palette PNG, as some tools write one.
QImage paletteRed(QSize size, QImage::Format format)
{
    QImage image(size, format);
    image.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 0)});
    image.fill(0);
    return image;
}

bool allRed(const QImage &image)
{
    for (int y = 0; y < image.height(); y += qMax(1, image.height() / 17)) {
        for (int x = 0; x < image.width(); x += qMax(1, image.width() / 23)) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 240 || c.green() > 15 || c.blue() > 15)
                return false;
        }
    }
    return true;
}

QStringList everyEntry(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

class TestThumbnailCache : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_pictures;

    QString writePicture(const QString &name, const QImage &image, const char *format = "PNG")
    {
        const QString path = m_pictures.filePath(name);
        QFile::remove(path);
        image.save(path, format);
        return path;
    }

private slots:
    // Each case starts from an empty cache: never the user's own.
    void initTestCase() { QVERIFY(ThumbnailCache::directory().contains(u"/velmorra-test."_s)); }
    void init() { QDir(ThumbnailCache::directory()).removeRecursively(); }

    void namedByTheFileUri_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QByteArray>("md5"); // empty: not checked
        // The example of the standard itself.
        QTest::newRow("plain") << u"/home/jens/photos/me.png"_s
                               << QByteArray("file:///home/jens/photos/me.png")
                               << QByteArray("c6ee772d9e49320e97ec29a7eb5b1697");
        QTest::newRow("blank, hash, percent")
            << u"/tmp/a b#c%d?.png"_s << QByteArray("file:///tmp/a%20b%23c%25d%3F.png")
            << QByteArray();
        QTest::newRow("non-ASCII") << u"/tmp/\u00e9t\u00e9.jpg"_s
                                   << QByteArray("file:///tmp/%C3%A9t%C3%A9.jpg") << QByteArray();
        QTest::newRow("kept as they are")
            << u"/tmp/!$&'()*+,-.:=@_~.png"_s << QByteArray("file:///tmp/!$&'()*+,-.:=@_~.png")
            << QByteArray();
    }
    void namedByTheFileUri()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, uri);
        QFETCH(QByteArray, md5);
        QCOMPARE(ThumbnailCache::uriOf(path), uri);
        const QString expected = qEnvironmentVariable("XDG_CACHE_HOME") + u"/thumbnails/large/"_s;
        const QString thumbnail = ThumbnailCache::pathOf(path, Size::Large);
        QVERIFY2(thumbnail.startsWith(expected), qPrintable(thumbnail));
        QVERIFY(thumbnail.endsWith(u".png"_s));
        if (!md5.isEmpty())
            QCOMPARE(thumbnail, expected + QString::fromLatin1(md5) + u".png"_s);
        QVERIFY(ThumbnailCache::pathOf(path, Size::Normal).contains(u"/thumbnails/normal/"_s));
        QVERIFY(ThumbnailCache::pathOf(path, Size::XLarge).contains(u"/thumbnails/x-large/"_s));
    }

    void sizeFromFixedSteps_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<int>("size");
        QTest::newRow("small tile") << QSize(120, 60) << 128;
        QTest::newRow("narrowest tile") << QSize(220, 130) << 256;
        QTest::newRow("a little wider") << QSize(240, 130) << 256;
        QTest::newRow("two columns") << QSize(300, 130) << 512;
        QTest::newRow("tall for its width") << QSize(200, 200) << 512;
        QTest::newRow("HiDPI") << QSize(880, 260) << 1024;
        QTest::newRow("beyond every size") << QSize(3000, 2000) << 1024;
    }
    void sizeFromFixedSteps()
    {
        QFETCH(QSize, pixels);
        QFETCH(int, size);
        QCOMPARE(int(ThumbnailCache::sizeCovering(pixels)), size);
    }

    void writtenAndReadBack()
    {
        QImage image(1600, 900, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString picture = writePicture(u"wallpaper_1.png"_s, image);
        QVERIFY(setMtime(picture, 1735689600));
        const qint64 mtime = ThumbnailCache::modificationTime(picture).value_or(-1);
        QCOMPARE(mtime, 1735689600);

        QVERIFY(ThumbnailCache::store(picture, Size::Large, mtime, image));
        const QString path = ThumbnailCache::pathOf(picture, Size::Large);
        QImageReader reader(path);
        const QImage written = reader.read();
        QCOMPARE(written.size(), QSize(256, 144));
        QCOMPARE(written.text(u"Thumb::URI"_s).toUtf8(), ThumbnailCache::uriOf(picture));
        QCOMPARE(written.text(u"Thumb::MTime"_s), u"1735689600"_s);
        QCOMPARE(written.text(u"Thumb::Size"_s), QString::number(QFileInfo(picture).size()));
        QCOMPARE(written.text(u"Thumb::Mime"_s), u"image/png"_s);
        // The user's alone, as the standard has it, and no temporary file left behind.
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(ThumbnailCache::directory()), 0700);
        QCOMPARE(modeOf(ThumbnailCache::directory() + u"/large"_s), 0700);
        QCOMPARE(everyEntry(ThumbnailCache::directory() + u"/large"_s),
                 QStringList{QFileInfo(path).fileName()});

        const QImage loaded = ThumbnailCache::load(picture, Size::Large, mtime);
        QCOMPARE(loaded.size(), QSize(256, 144));
        QCOMPARE(loaded.pixelColor(128, 72), QColor(Qt::darkGreen));
        // Never scaled up.
        QVERIFY(ThumbnailCache::store(picture, Size::XXLarge, mtime, image.scaled(300, 169)));
        QCOMPARE(ThumbnailCache::load(picture, Size::XXLarge, mtime).size(), QSize(300, 169));
    }

    void staleOrForeignThumbnailIgnored_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("picture changed later") << u"mtime"_s;
        QTest::newRow("rewritten within the same second") << u"size"_s;
        QTest::newRow("thumbnail of another picture") << u"uri"_s;
        QTest::newRow("not a PNG") << u"garbage"_s;
    }
    void staleOrForeignThumbnailIgnored()
    {
        QFETCH(QString, change);
        QImage image(640, 360, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString picture = writePicture(u"p.png"_s, image);
        QVERIFY(setMtime(picture, 1700000000));
        QVERIFY(ThumbnailCache::store(picture, Size::Large, 1700000000, image));
        const QString path = ThumbnailCache::pathOf(picture, Size::Large);
        QVERIFY(!ThumbnailCache::load(picture, Size::Large, 1700000000).isNull());

        qint64 mtime = 1700000000;
        if (change == u"mtime") {
            mtime = 1700000100;
        } else if (change == u"size") {
            QImage other(640, 360, QImage::Format_RGB32);
            other.fill(Qt::yellow);
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(encoded(other, "JPG"));
            file.close();
            QVERIFY(setMtime(picture, 1700000000));
        } else if (change == u"uri") {
            const QString other = writePicture(u"q.png"_s, image);
            QVERIFY(setMtime(other, 1700000000));
            QVERIFY(QFile::copy(path, ThumbnailCache::pathOf(other, Size::Large)));
            QVERIFY(ThumbnailCache::load(other, Size::Large, 1700000000).isNull());
            return;
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a PNG");
        }
        QVERIFY(ThumbnailCache::load(picture, Size::Large, mtime).isNull());

        // Written again for the picture as it is now, it counts.
        QVERIFY(ThumbnailCache::store(picture, Size::Large, mtime, image));
        QVERIFY(!ThumbnailCache::load(picture, Size::Large, mtime).isNull());
    }

    void storedFromTheBytesInMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("large");
        QImage image(3840, 2160, QImage::Format_RGB32);
        image.fill(Qt::red);
        QTest::newRow("4K PNG") << encoded(image, "PNG") << QSize(256, 144);
        QTest::newRow("4K JPEG") << encoded(image, "JPG") << QSize(256, 144);
        QTest::newRow("1-bit palette PNG")
            << encoded(paletteRed({1920, 1080}, QImage::Format_Mono), "PNG") << QSize(256, 144);
        QTest::newRow("smaller than the sizes")
            << encoded(paletteRed({100, 60}, QImage::Format_Indexed8), "PNG") << QSize(100, 60);
    }
    void storedFromTheBytesInMemory()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, large);
        const QString picture = m_pictures.filePath(u"new.png"_s);
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        QVERIFY(ThumbnailCache::storeFromBytes(picture, bytes));
        const qint64 mtime = ThumbnailCache::modificationTime(picture).value_or(-1);
        for (const Size size : {Size::Normal, Size::Large, Size::XLarge}) {
            const QImage thumbnail = ThumbnailCache::load(picture, size, mtime);
            QVERIFY(!thumbnail.isNull());
            QVERIFY(qMax(thumbnail.width(), thumbnail.height()) <= int(size));
            QVERIFY2(allRed(thumbnail), qPrintable(QString::number(int(size))));
            if (size == Size::Large)
                QCOMPARE(thumbnail.size(), large);
        }
    }

    void undecodablePictureRecordedAsFailed()
    {
        const QString picture = m_pictures.filePath(u"broken.png"_s);
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        const qint64 mtime = ThumbnailCache::modificationTime(picture).value_or(-1);
        QVERIFY(!ThumbnailCache::storeFromBytes(picture, "not a picture"));
        QVERIFY(ThumbnailCache::hasFailed(picture, mtime));
        QVERIFY(QFileInfo(ThumbnailCache::directory() + u"/fail"_s).isDir());
        QVERIFY(!QFile::exists(ThumbnailCache::pathOf(picture, Size::Large)));
        // Until it changes.
        QVERIFY(!ThumbnailCache::hasFailed(picture, mtime + 1));
    }

    // Qt's PNG decoder scales a 1-bit picture in black and white, and QImage::scaled keeps it
    // 1-bit: a plain red picture became noise.
    void palettePicturesKeepTheirColours_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<int>("mode");
        for (const auto &[name, format] : {std::pair{"1-bit", QImage::Format_Mono},
                                           std::pair{"8-bit", QImage::Format_Indexed8}}) {
            QTest::addRow("%s, tile", name)
                << format << QSize(256, 144) << int(Qt::KeepAspectRatioByExpanding);
            QTest::addRow("%s, odd scale", name)
                << format << QSize(100, 56) << int(Qt::KeepAspectRatio);
            QTest::addRow("%s, preview", name)
                << format << QSize(1280, 700) << int(Qt::KeepAspectRatio);
            QTest::addRow("%s, full size", name) << format << QSize() << int(Qt::KeepAspectRatio);
        }
    }
    void palettePicturesKeepTheirColours()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QSize, bounds);
        QFETCH(int, mode);
        const QString picture = writePicture(u"red.png"_s, paletteRed({1920, 1080}, format));
        QImageReader probe(picture);
        QCOMPARE(probe.imageFormat(), format == QImage::Format_Mono ? QImage::Format_Mono : format);

        const QImage decoded = PictureDecoder::readFile(picture, bounds, Qt::AspectRatioMode(mode));
        QVERIFY(!decoded.isNull());
        if (bounds.isValid())
            QCOMPARE(decoded.size(), QSize(1920, 1080).scaled(bounds, Qt::AspectRatioMode(mode)));
        QVERIFY(allRed(decoded));
    }

    // A 20000 × 20000 PNG of a few MB would take 1.6 GB as the 32-bit picture a thumbnail is made
    // from: it gets none, at once, while a large JPEG still decodes straight to the tile's size.
    void tooLargeToDecodeGetsNoThumbnail()
    {
        const QByteArray bomb = TestPictures::bilevelPng({20000, 20000});
        QVERIFY(PictureDecoder::read(bomb, {256, 144}, Qt::KeepAspectRatio).isNull());
        QImage wide(12000, 3000, QImage::Format_RGB32);
        wide.fill(Qt::red);
        const QImage tile =
            PictureDecoder::read(encoded(wide, "JPG"), {256, 144}, Qt::KeepAspectRatio);
        QCOMPARE(tile.size(), QSize(256, 64));
        QVERIFY(allRed(tile));
    }
};

QTEST_GUILESS_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
