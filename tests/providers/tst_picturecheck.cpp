// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "providers/geminiprovider.h"
#include "providers/picturecheck.h"
#include "providertest.h"
#include "support/loopbackserver.h"
#include "support/testpictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

// The pictures a service or a hand-added file may hold: usable ones pass whole, bombs, pictures
// cut short and damaged ones are refused with their reason. Built twice: with Qt's image plugins,
// and without any (VELMORRA_NO_IMAGE_PLUGINS), where WebP, JPEG and GIF have no reader and the
// same answers come from the headers.
namespace {
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(DATA_DIR "/pictures/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

QByteArray patched(QByteArray bytes, qsizetype at, const QByteArray &with)
{
    bytes.replace(at, with.size(), with);
    return bytes;
}

QByteArray littleEndian24(quint32 value)
{
    return QByteArray(1, char(value & 0xFF)) + char(value >> 8 & 0xFF) + char(value >> 16 & 0xFF);
}

QByteArray bigEndian16(quint16 value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

// Where the first frame's height and width lie in a JPEG: after its SOF marker, length and
// precision.
qsizetype jpegFrameSize(const QByteArray &jpeg)
{
    for (qsizetype at = 2; at + 4 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg.at(at + 1));
        if (marker >= 0xC0 && marker <= 0xC2)
            return at + 5;
        at += 2 + (static_cast<unsigned char>(jpeg.at(at + 2)) << 8 |
                   static_cast<unsigned char>(jpeg.at(at + 3)));
    }
    return -1;
}

const QString cutShort = u"its data ends before the picture does"_s;
} // namespace

class TestPictureCheck : public QObject
{
    Q_OBJECT

private slots:
    void readers();
    void problem_data();
    void problem();
    void format_data();
    void format();
    void webpFromGemini_data();
    void webpFromGemini();
};

void TestPictureCheck::readers()
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
#ifdef VELMORRA_NO_IMAGE_PLUGINS
    QVERIFY2(!formats.contains("webp") && !formats.contains("jpeg"),
             "this build is for a Qt without image plugins");
#else
    if (!formats.contains("webp"))
        QSKIP("Qt's WebP plugin (qt6-image-formats-plugins) is not installed");
#endif
}

void TestPictureCheck::problem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem"); // empty: usable

    const QByteArray png = TestPictures::noisePng();
    const QByteArray jpeg = fixture("small.jpg");
    const QByteArray bmp = TestPictures::small("BMP");
    const QByteArray lossy = fixture("lossy.webp");
    const QByteArray extended = fixture("extended.webp");
    const QByteArray gif = fixture("small.gif");

    QTest::newRow("png") << png << QString();
    QTest::newRow("png at the largest size")
        << TestPictures::bilevelPng({16384, 9155}) << QString();
    QTest::newRow("png one row past 150 megapixels")
        << TestPictures::bilevelPng({16384, 9156})
        << u"16384 × 9156 pixels is more than 150 megapixels"_s;
    QTest::newRow("png one pixel wider than allowed")
        << TestPictures::bilevelPng({16385, 1})
        << u"16385 × 1 pixels is more than 16384 on a side"_s;
    QTest::newRow("png 20000 × 20000, all its data there")
        << TestPictures::bilevelPng({20000, 20000})
        << u"20000 × 20000 pixels is more than 16384 on a side"_s;
    QTest::newRow("png whose header claims 100000 × 100000")
        << TestPictures::bilevelPng({100000, 100000}, false)
        << u"100000 × 100000 pixels is more than 16384 on a side"_s;
    QTest::newRow("png cut short") << png.left(png.size() / 2) << cutShort;
    QTest::newRow("png without its end chunk") << png.chopped(12) << cutShort;
    // A few bytes of the image data changed: the chunk's checksum no longer matches.
    QByteArray damaged = png;
    for (qsizetype at = damaged.size() / 2; at < damaged.size() / 2 + 16; ++at)
        damaged[at] = char(~damaged.at(at));
    QTest::newRow("png with damaged data")
        << damaged << u"its data is damaged and does not decode"_s;
    // Checksums right, the compressed stream inside them not.
    QTest::newRow("png with a broken stream")
        << QByteArray("\x89PNG\r\n\x1a\n", 8) + png.mid(8, 25) +
               TestPictures::pngChunk("IDAT", QByteArray(64, 'x')) +
               TestPictures::pngChunk("IEND", {})
        << u"its data is damaged and does not decode"_s;
    QTest::newRow("png without a header chunk")
        << QByteArray("\x89PNG\r\n\x1a\n", 8) + TestPictures::pngChunk("IEND", {}) +
               QByteArray(21, '\0')
        << u"its data is damaged"_s;
    QTest::newRow("png zero pixels wide")
        << TestPictures::bilevelPng({0, 10}) << u"its header gives no size"_s;

    QTest::newRow("jpeg") << jpeg << QString();
    QTest::newRow("jpeg cut short") << jpeg.left(jpeg.size() * 2 / 3) << cutShort;
    QTest::newRow("jpeg without its end marker") << jpeg.chopped(2) << cutShort;
    const qsizetype frame = jpegFrameSize(jpeg);
    QVERIFY(frame > 0);
    QTest::newRow("jpeg whose frame claims 60000 × 40000")
        << patched(jpeg, frame, bigEndian16(40000) + bigEndian16(60000))
        << u"60000 × 40000 pixels is more than 16384 on a side"_s;

    QTest::newRow("webp, lossy") << lossy << QString();
    QTest::newRow("webp, lossless") << fixture("lossless.webp") << QString();
    QTest::newRow("webp, extended with alpha") << extended << QString();
    QTest::newRow("webp cut short") << lossy.left(lossy.size() - 40) << cutShort;
    // The canvas size of the VP8X chunk, minus one, in 24 bits each.
    QTest::newRow("webp whose canvas claims 100000 × 100000")
        << patched(extended, 24, littleEndian24(99999) + littleEndian24(99999))
        << u"100000 × 100000 pixels is more than 16384 on a side"_s;
    QTest::newRow("webp whose canvas claims 16384 × 16384")
        << patched(extended, 24, littleEndian24(16383) + littleEndian24(16383))
        << u"16384 × 16384 pixels is more than 150 megapixels"_s;
    QTest::newRow("webp with a chunk running past the file")
        << patched(lossy, 16, QByteArray("\xff\xff\x00\x00", 4)) << u"its data is damaged"_s;

    QTest::newRow("gif") << gif << QString();
    QTest::newRow("gif without its trailer") << gif.chopped(1) << cutShort;
    QTest::newRow("bmp") << bmp << QString();
    QTest::newRow("bmp cut short") << bmp.left(bmp.size() - 20) << cutShort;

    const QString unknown =
        u"it is not a picture in a known format (PNG, JPEG, WebP, GIF or BMP)"_s;
    QTest::newRow("an html page") << QByteArray("<html><body>busy</body></html>") << unknown;
    QTest::newRow("nothing") << QByteArray() << unknown;
    QTest::newRow("svg") << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg"/>)") << unknown;
}

void TestPictureCheck::problem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    QCOMPARE(PictureCheck::problem(bytes).value_or(QString()), problem);
}

void TestPictureCheck::format_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureCheck::Format>("format");

    QTest::newRow("png") << TestPictures::small("PNG") << PictureCheck::Format::Png;
    QTest::newRow("jpeg") << fixture("small.jpg") << PictureCheck::Format::Jpeg;
    QTest::newRow("webp") << fixture("lossy.webp") << PictureCheck::Format::Webp;
    QTest::newRow("gif") << fixture("small.gif") << PictureCheck::Format::Gif;
    QTest::newRow("bmp") << TestPictures::small("BMP") << PictureCheck::Format::Bmp;
    QTest::newRow("riff, but a wave file")
        << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << PictureCheck::Format::Unknown;
    QTest::newRow("two bytes of BM") << QByteArray("BM") << PictureCheck::Format::Unknown;
    QTest::newRow("png signature cut short")
        << QByteArray("\x89PNG\r\n", 6) << PictureCheck::Format::Unknown;
}

void TestPictureCheck::format()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PictureCheck::Format, format);
    QCOMPARE(PictureCheck::format(bytes), format);
}

void TestPictureCheck::webpFromGemini_data()
{
    QTest::addColumn<QByteArray>("webp");
    for (const char *name : {"lossy.webp", "lossless.webp", "extended.webp"})
        QTest::newRow(name) << fixture(name);
}

// A WebP picture from Gemini is a picture, whether or not Qt could read it here: it is handed on
// as it came, under the extension Gemini's rule gives ("png" only for a PNG type).
void TestPictureCheck::webpFromGemini()
{
    QFETCH(QByteArray, webp);

    QNetworkAccessManager network;
    LoopbackServer server;
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s, server.baseUrl());
    server.enqueue(LoopbackServer::Response::json(
        200, R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"image/webp",)"
             R"("data":")" +
                 webp.toBase64() + R"("}}]}}]})"));
    GeminiProvider provider(&network, std::chrono::seconds(10));
    const auto result =
        waitForResult(provider.generate(u"p"_s, u"k"_s, u"gemini-2.5-flash-image"_s));
    QVERIFY(result);
    QVERIFY2(result->ok(), describe(*result).constData());
    QCOMPARE(result->image().bytes, webp);
    QCOMPARE(result->image().ext, u"jpg"_s);
}

int main(int argc, char **argv)
{
#ifdef VELMORRA_NO_IMAGE_PLUGINS
    // Before the application exists, so no plugin is ever looked for.
    QCoreApplication::setLibraryPaths({});
#endif
    QCoreApplication app(argc, argv);
    TestPictureCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picturecheck.moc"
