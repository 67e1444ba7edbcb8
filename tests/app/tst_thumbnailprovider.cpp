// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/thumbnailprovider.h"
#include "storage/thumbnailcache.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Size = ThumbnailCache::Size;

namespace {
bool setMtime(const QString &path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

QImage request(ThumbnailProvider &provider, const QString &id, const QSize &size)
{
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    if (finished.isEmpty() && !finished.wait(10000))
        return {};
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return factory ? factory->image() : QImage();
}

QString tileId(const QString &path, int radius = 10)
{
    return QString::number(radius) + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

// The colour inside the rounded corners is `colour` everywhere.
bool filledWith(const QImage &image, const QColor &colour, int inset)
{
    if (image.isNull())
        return false;
    for (int y = inset; y < image.height() - inset; y += 3) {
        for (int x = inset; x < image.width() - inset; x += 3) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) > 12 || qAbs(c.green() - colour.green()) > 12 ||
                qAbs(c.blue() - colour.blue()) > 12)
                return false;
        }
    }
    return true;
}

QString writePicture(const QString &name, const QImage &image)
{
    const QString path = QDir::home().filePath(name);
    QFile::remove(path);
    return image.save(path, "PNG") ? path : QString();
}

QImage plain(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Same length, same time: whatever reads the file now gets no picture, yet it looks unchanged.
void spoil(const QString &path)
{
    const qint64 mtime = ThumbnailCache::modificationTime(path).value_or(0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray garbage(file.size(), 'x');
    file.write(garbage);
    file.close();
    QVERIFY(setMtime(path, mtime));
}
} // namespace

class TestThumbnailProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(ThumbnailCache::directory().contains(u"/velmorra-test."_s)); }
    void init() { QDir(ThumbnailCache::directory()).removeRecursively(); }

    // Seen once, a tile never reads its picture again: scrolled back or resized it comes from
    // memory, and after a restart from the thumbnail cache the first decode wrote.
    void tilesSeenBeforeNeverReadThePictureAgain()
    {
        const QString picture = writePicture(u"wallpaper_1.png"_s, plain({1600, 900}, Qt::red));
        QVERIFY(setMtime(picture, 1735689600));
        ThumbnailProvider provider;
        const QImage first = request(provider, tileId(picture), {300, 130});
        QCOMPARE(first.size(), QSize(300, 130));
        QCOMPARE(first.pixelColor(0, 0).alpha(), 0); // rounded corner
        QVERIFY(filledWith(first, Qt::red, 10));
        QCOMPARE(provider.counts().fromPicture, 1);
        // Written after the tile went out, at its size and the smaller ones.
        for (const Size size : {Size::Normal, Size::Large, Size::XLarge})
            QTRY_VERIFY(!ThumbnailCache::load(picture, size, 1735689600).isNull());
        QVERIFY(!QFile::exists(ThumbnailCache::pathOf(picture, Size::XXLarge)));

        spoil(picture);
        // Scrolled back, then the window resized: the same decoded thumbnail, cut again.
        for (const QSize size : {QSize(300, 130), QSize(320, 130), QSize(400, 130)}) {
            const QImage again = request(provider, tileId(picture), size);
            QCOMPARE(again.size(), size);
            QVERIFY(filledWith(again, Qt::red, 10));
        }
        QCOMPARE(provider.counts().fromMemory, 3);
        QCOMPARE(provider.counts().fromPicture, 1);

        // The next start: from the thumbnail cache, the smaller step from its own file.
        ThumbnailProvider restarted;
        QVERIFY(filledWith(request(restarted, tileId(picture), {300, 130}), Qt::red, 10));
        QVERIFY(filledWith(request(restarted, tileId(picture), {230, 130}), Qt::red, 10));
        QCOMPARE(restarted.counts().fromThumbnailCache, 2);
        QCOMPARE(restarted.counts().fromPicture, 0);
    }

    void changedPictureMadeAgain()
    {
        const QString picture = writePicture(u"wallpaper_2.png"_s, plain({1600, 900}, Qt::red));
        QVERIFY(setMtime(picture, 1735689600));
        ThumbnailProvider provider;
        QVERIFY(filledWith(request(provider, tileId(picture), {300, 130}), Qt::red, 10));
        QTRY_VERIFY(!ThumbnailCache::load(picture, Size::XLarge, 1735689600).isNull());

        QVERIFY(!writePicture(u"wallpaper_2.png"_s, plain({1600, 900}, Qt::blue)).isEmpty());
        QVERIFY(setMtime(picture, 1735689700));
        // Neither the memory nor the old thumbnail counts for the picture as it is now.
        QVERIFY(filledWith(request(provider, tileId(picture), {300, 130}), Qt::blue, 10));
        QCOMPARE(provider.counts().fromPicture, 2);
        QTRY_VERIFY(!ThumbnailCache::load(picture, Size::XLarge, 1735689700).isNull());
        QImageReader reader(ThumbnailCache::pathOf(picture, Size::XLarge));
        QCOMPARE(reader.read().text(u"Thumb::MTime"_s), u"1735689700"_s);
    }

    void undecodableFileTriedOnce()
    {
        const QString path = QDir::home().filePath(u"broken.png"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNG? no");
        file.close();
        ThumbnailProvider provider;
        QVERIFY(request(provider, tileId(path), {300, 130}).isNull());
        QVERIFY(request(provider, tileId(path), {300, 130}).isNull());
        QCOMPARE(provider.counts().fromPicture, 0);
        QVERIFY(ThumbnailCache::hasFailed(path, ThumbnailCache::modificationTime(path).value()));
    }

    // A plain red 1-bit palette PNG showed as black-and-white noise, in its tile and the preview.
    void palettePictureInItsColours_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("narrowest tile") << false << QSize(220, 130) << QSize(220, 130);
        QTest::newRow("wide tile") << false << QSize(440, 130) << QSize(440, 130);
        QTest::newRow("HiDPI tile") << false << QSize(600, 260) << QSize(600, 260);
        QTest::newRow("preview") << true << QSize(1280, 700) << QSize(1244, 700);
        QTest::newRow("small preview") << true << QSize(500, 500) << QSize(500, 281);
    }
    void palettePictureInItsColours()
    {
        QFETCH(bool, preview);
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        QImage mono(1920, 1080, QImage::Format_Mono);
        mono.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 0)});
        mono.fill(0);
        const QString picture = writePicture(u"red #1.png"_s, mono);
        QCOMPARE(QImageReader(picture).imageFormat(), QImage::Format_Mono);

        ThumbnailProvider provider(preview ? ThumbnailProvider::Loader(&ThumbnailProvider::preview)
                                           : ThumbnailProvider::Loader());
        const QString id = preview ? u"0/"_s + QString::fromLatin1(QUrl::toPercentEncoding(
                                                   QUrl::fromLocalFile(picture).toString()))
                                   : tileId(picture);
        const QImage image = request(provider, id, size);
        QCOMPARE(image.size(), shown);
        QVERIFY(filledWith(image, Qt::red, preview ? 0 : 10));
    }

    // Through QML as the preview asks for it, with a name that must survive two encodings.
    void previewThroughQml()
    {
        const QString picture =
            writePicture(u"wall 'paper' #1 ?%20&.png"_s, plain({640, 360}, Qt::darkCyan));
        QQmlEngine engine;
        engine.addImageProvider(u"picture"_s, new ThumbnailProvider(&ThumbnailProvider::preview));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { property url file; asynchronous: true; cache: "
                          "false; sourceSize: Qt.size(320, 320); source: \"image://picture/0/\" + "
                          "encodeURIComponent(String(file)) }",
                          QUrl(u"qrc:/preview.qml"_s));
        std::unique_ptr<QObject> image(
            component.createWithInitialProperties({{u"file"_s, QUrl::fromLocalFile(picture)}}));
        QVERIFY2(image, qPrintable(component.errorString()));
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(image->property("implicitWidth").toInt(), 320);
    }
};

QTEST_MAIN(TestThumbnailProvider)
#include "tst_thumbnailprovider.moc"
