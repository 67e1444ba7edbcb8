// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/settingsstore.h"
#include "providers/replyreader.h"
#include "providers/serviceclient.h"
#include "providertest.h"
#include "support/loopbackserver.h"
#include "support/testpictures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Peak memory of whole requests, from sending to the picture (or the error) in hand, measured on
// this process while a child process serves the reply: a reply may take at most three times its
// own size, and one past the size cap no more than the cap.
namespace {
constexpr qint64 mib = 1024 * 1024;

// A real picture of about `size` bytes (it is checked to decode), 4096 pixels wide.
QByteArray picture(qsizetype size)
{
    return TestPictures::storedPng({4096, int(size / (4096 * 3))});
}

QByteArray geminiReply(const QByteArray &picture, const QByteArray &before = {})
{
    return R"({)" + before + R"("candidates":[{"content":{"parts":[{"text":"Here it is."},)" +
           R"({"inlineData":{"mimeType":"image/png","data":")" + picture.toBase64() + R"("}}]}}]})";
}

QByteArray chunked(const QByteArray &body)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += mib) {
        const QByteArray chunk = body.mid(at, mib);
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
}

qint64 statusKiB(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets VmHWM start again from the current resident size.
bool resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
// The child: answers every request with the reply of `kind`, prints its port, the reply's size
// and the picture's, and ends when its standard input closes.
int serve(const QByteArray &kind, qint64 size)
{
    QByteArray body;
    bool inChunks = false;
    qsizetype pictureSize = 0;
    if (kind == "length" || kind == "chunked" || kind == "big-integer") {
        const QByteArray made = picture(size);
        pictureSize = made.size();
        body = geminiReply(made, kind == "big-integer"
                                     ? QByteArray(R"("usageMetadata":{"totalTokenCount":)"
                                                  R"(123456789012345678901234567890},)")
                                     : QByteArray());
        inChunks = kind == "chunked";
    } else if (kind == "message") {
        body = R"({"error":{"message":")" + QByteArray(size, 'x') + R"("}})";
    } else {
        return 2;
    }

    LoopbackServer server;
    LoopbackServer::Response response = LoopbackServer::Response::json(200, {});
    if (inChunks) {
        response.headers = {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}};
        response.body = chunked(body);
    } else {
        response.body = body;
    }
    const qsizetype replySize = body.size();
    body = QByteArray();
    server.setRecording(false);
    server.setHandler([response](const LoopbackServer::Request &) { return response; });
    std::printf("%u %lld %lld\n", unsigned(server.port()), qlonglong(replySize),
                qlonglong(pictureSize));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

// The other child: sends one request to the server at `port` with a fresh heap, and prints its
// peak above where it started, then the outcome.
int measure(const QByteArray &port, qint64 cap)
{
    SettingsStore::setValue(u"apiBaseUrl_gemini"_s,
                            u"http://127.0.0.1:"_s + QString::fromLatin1(port));
    QNetworkAccessManager network;
    const ServiceClient client(&network, std::chrono::seconds(60), cap);
    const ServiceClient::Target target{u"gemini"_s,
                                       u"https://generativelanguage.googleapis.com"_s,
                                       u"/v1beta/models/m:generateContent"_s,
                                       "x-goog-api-key",
                                       QString(),
                                       u"k"_s};
    if (!resetPeak())
        return 4;
    const qint64 baseKiB = statusKiB("VmRSS");
    // A running event loop, as in the app: the reply is read as it arrives.
    QFuture<ImageResult> future = client.send(target, "{}", [](const QByteArray &body) {
        return ReplyReader::readGemini(body, ReplyReader::providerTexts());
    });
    QFutureWatcher<ImageResult> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &QCoreApplication::quit);
    watcher.setFuture(future);
    QTimer::singleShot(120000, &QCoreApplication::quit);
    QCoreApplication::exec();
    const qint64 peakKiB = statusKiB("VmHWM") - baseKiB;
    const auto result = waitForResult(future, 0);
    if (!result)
        return 5;
    const QByteArray outcome = result->ok()
                                   ? "picture " + QByteArray::number(result->image().bytes.size())
                                   : result->error().errorDescription().toUtf8();
    std::printf("%lld\n%s\n", qlonglong(peakKiB), outcome.constData());
    return 0;
}
} // namespace

class TestReplyMemory : public QObject
{
    Q_OBJECT

private slots:
    void peak_data();
    void peak();
};

void TestReplyMemory::peak_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("error"); // empty: a picture

    const qint64 noCap = ServiceClient::maxReplyBytes;
    QTest::newRow("length announced") << QByteArray("length") << 48 * mib << noCap << QString();
    QTest::newRow("chunked") << QByteArray("chunked") << 48 * mib << noCap << QString();
    QTest::newRow("integer beyond 64 bits")
        << QByteArray("big-integer") << 48 * mib << noCap << QString();
    QTest::newRow("long service message")
        << QByteArray("message") << 48 * mib << noCap
        << u"API error: "_s + QString(ProviderError::maxMessageLength, u'x') + QChar(0x2026);
    // A 64 MiB picture makes a reply of about 90 MB, sent without a length.
    QTest::newRow("chunked past the cap")
        << QByteArray("chunked") << 64 * mib << 32 * mib
        << u"Invalid response: Response too large (more than 32 MiB)"_s;
}

void TestReplyMemory::peak()
{
    QFETCH(QByteArray, kind);
    QFETCH(qint64, size);
    QFETCH(qint64, cap);
    QFETCH(QString, error);
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's shadow memory and quarantine make resident sizes meaningless");
#endif

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(),
                 {u"--serve"_s, QString::fromLatin1(kind), QString::number(size)});
    QVERIFY(server.waitForStarted(10000));
    const auto stop = qScopeGuard([&] {
        server.closeWriteChannel();
        if (!server.waitForFinished(10000))
            server.kill();
        server.waitForFinished(10000);
    });
    QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 120000));
    const QList<QByteArray> announced = server.readLine().trimmed().split(' ');
    QCOMPARE(announced.size(), 3);
    const qint64 replySize = announced.at(1).toLongLong();
    const qint64 pictureSize = announced.at(2).toLongLong();

    // Measured in a process of its own, so nothing an earlier row left on the heap hides a peak.
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QCoreApplication::applicationFilePath(),
                 {u"--measure"_s, QString::fromLatin1(announced.at(0)), QString::number(cap)});
    QVERIFY(client.waitForFinished(180000));
    if (client.exitCode() == 4)
        QSKIP("The peak resident size cannot be reset here");
    QCOMPARE(client.exitCode(), 0);
    const QList<QByteArray> lines = client.readAllStandardOutput().split('\n');
    QVERIFY(lines.size() >= 2);
    const double peak = double(lines.at(0).toLongLong()) * 1024;
    QCOMPARE(QString::fromUtf8(lines.at(1)),
             error.isEmpty() ? u"picture "_s + QString::number(pictureSize) : error);

    // A body given up at the cap is held no longer than it takes to pass the cap.
    const double allowed = cap < replySize ? 1.25 * double(cap) : 3.0 * double(replySize);
    qInfo("reply %.1f MiB, peak %.1f MiB (%.2f x the reply)", double(replySize) / mib, peak / mib,
          peak / double(replySize));
    QVERIFY2(
        peak <= allowed,
        qPrintable(
            u"%1 MiB, at most %2 MiB"_s.arg(peak / mib, 0, 'f', 1).arg(allowed / mib, 0, 'f', 1)));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--serve") == 0)
        return serve(argv[2], QByteArray(argv[3]).toLongLong());
    if (argc == 4 && qstrcmp(argv[1], "--measure") == 0)
        return measure(argv[2], QByteArray(argv[3]).toLongLong());
    TestReplyMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_replymemory.moc"
