// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Decodes a Gemini-shaped reply holding one large picture, the way a provider does on its worker
// thread, and reports the time and the peak memory above what the reply itself takes.
//
//   bench_decode [--picture-mib 30] [--runs 5] [--write-base64 FILE] [--qt] [--big-integer]
//
// --write-base64 stores the bare Base64 text, for comparison with `base64 -d FILE`. The same
// comparison runs by itself when base64 is installed: the reference of every run.
// --qt also times QJsonDocument + QByteArray::fromBase64 on the same reply.
// --big-integer puts an integer beyond 64 bits into the reply, as some services' counters are.

#include "providers/replyreader.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
qint64 statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

// Lets VmHWM start again from the current resident size.
bool resetPeak()
{
    std::FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

QByteArray makePicture(qsizetype size)
{
    QByteArray picture(size, Qt::Uninitialized);
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (char &c : picture) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = char(x);
    }
    // Only bytes that start like a picture are taken for one.
    const QByteArray signature = QByteArray::fromHex("89504e470d0a1a0a");
    if (picture.size() >= signature.size())
        picture.replace(0, signature.size(), signature);
    return picture;
}

QByteArray makeReply(const QByteArray &base64, bool bigInteger)
{
    const QByteArray head =
        QByteArray(bigInteger ? R"({"modelVersion":123456789012345678901234567890,)" : "{") +
        R"("candidates":[{"content":{"parts":[{"text":"Here is your wallpaper."},)"
        R"({"inlineData":{"mimeType":"image/png","data":")";
    const QByteArray tail = R"("}}],"role":"model"},"finishReason":"STOP","index":0}],)"
                            R"("usageMetadata":{"promptTokenCount":12,"totalTokenCount":1302}})";
    QByteArray reply;
    // The provider's buffer has room for the parser's padding; give the bench the same.
    reply.reserve(head.size() + base64.size() + tail.size() + ReplyReader::padding());
    reply.append(head).append(base64).append(tail);
    return reply;
}

qsizetype decodeWithQt(const QByteArray &reply)
{
    const QJsonObject root = QJsonDocument::fromJson(reply).object();
    const QString data =
        root[u"candidates"][0][u"content"][u"parts"][1][u"inlineData"][u"data"].toString();
    const auto decoded =
        QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded.size() : -1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sizeOption(u"picture-mib"_qs, u"Picture size in MiB."_qs, u"mib"_qs,
                                        u"30"_qs);
    const QCommandLineOption runsOption(u"runs"_qs, u"Timed runs."_qs, u"n"_qs, u"5"_qs);
    const QCommandLineOption writeOption(
        u"write-base64"_qs, u"Write the bare Base64 text to this file."_qs, u"file"_qs);
    const QCommandLineOption qtOption(u"qt"_qs, u"Also time QJsonDocument + fromBase64."_qs);
    const QCommandLineOption bigOption(u"big-integer"_qs,
                                       u"Put an integer beyond 64 bits into the reply."_qs);
    parser.addOptions({sizeOption, runsOption, writeOption, qtOption, bigOption});
    parser.process(app);

    const qsizetype pictureSize = parser.value(sizeOption).toLongLong() * 1024 * 1024;
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QByteArray reply;
    QByteArray picture = makePicture(pictureSize);
    // The bare text for the reference, `base64 -d` in the same run.
    QTemporaryFile bareText;
    const QString base64Tool = QStandardPaths::findExecutable(u"base64"_qs);
    {
        const QByteArray base64 = picture.toBase64();
        if (!base64Tool.isEmpty() &&
            (!bareText.open() || bareText.write(base64) != base64.size() || !bareText.flush())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(bareText.fileName()));
            return 1;
        }
        if (parser.isSet(writeOption)) {
            QFile file(parser.value(writeOption));
            if (!file.open(QIODevice::WriteOnly) || file.write(base64) != base64.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
        reply = makeReply(base64, parser.isSet(bigOption));
    }
    const QByteArray expected = picture;
    picture = QByteArray();

    const ReplyReader::GeminiTexts texts = ReplyReader::providerTexts();
    const qint64 baseKiB = statusKiB("VmRSS");
    const bool peakReset = resetPeak();

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const ImageResult result = ReplyReader::readGemini(reply, texts);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!result.ok() || result.image().bytes != expected) {
            std::fprintf(
                stderr, "decode failed: %s\n",
                qPrintable(result.ok() ? u"wrong bytes"_qs : result.error().errorDescription()));
            return 1;
        }
    }
    const qint64 peakKiB = statusKiB("VmHWM");
    std::sort(times.begin(), times.end());

    std::printf("reply %.1f MB, picture %.1f MiB\n", double(reply.size()) / 1e6,
                double(pictureSize) / (1024.0 * 1024.0));
    std::printf("velmorra decode: min %.1f ms, median %.1f ms over %d runs\n", times.front(),
                times[times.size() / 2], runs);
    if (peakReset) {
        // The expected copy of the picture stays resident through the runs and is not counted.
        const double extra = double(peakKiB - baseKiB) * 1024.0;
        std::printf("peak extra memory: %.1f MiB (%.2f x the picture); with the reply %.2f x "
                    "the reply\n",
                    extra / (1024.0 * 1024.0), extra / double(std::max<qsizetype>(1, pictureSize)),
                    (extra + double(reply.size())) / double(reply.size()));
    } else {
        std::printf("peak extra memory: unknown (cannot reset VmHWM)\n");
    }

    std::printf("cores: %d\n", QThread::idealThreadCount());
    if (!base64Tool.isEmpty()) {
        std::vector<double> reference;
        for (int i = 0; i < runs; ++i) {
            QProcess tool;
            tool.setStandardOutputFile(QProcess::nullDevice());
            QElapsedTimer timer;
            timer.start();
            tool.start(base64Tool, {u"-d"_qs, bareText.fileName()});
            if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
                std::fprintf(stderr, "base64 -d failed\n");
                return 1;
            }
            reference.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(reference.begin(), reference.end());
        const double median = reference[reference.size() / 2];
        std::printf("reference base64 -d (a process of its own): median %.1f ms; velmorra / "
                    "reference %.2f x\n",
                    median, times[times.size() / 2] / median);
    }

    if (parser.isSet(qtOption)) {
        QElapsedTimer timer;
        timer.start();
        const qsizetype size = decodeWithQt(reply);
        std::printf("QJsonDocument + fromBase64: %.1f ms (%s)\n",
                    double(timer.nsecsElapsed()) / 1e6, size == pictureSize ? "ok" : "FAILED");
    }
    return 0;
}
