// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tray at start: from launching a process to its tray icon registering with the panel (a
// StatusNotifierWatcher in this process, the way a desktop panel runs one), and the process's
// memory a few seconds later, for the app started for the tray only (--background, no window
// ever opened) and for the reference, a bare Qt tray app (bench_bare_tray). The two are launched
// in turn, their order swapped every run, so both see the same machine.
//
//   bench_tray_start --app build/src/velmorra --bare build/bench/bench_bare_tray
//                    [--linked build/bench/bench_bare_tray_linked] [--runs 7] [--settle-ms 3000]
//
// --linked adds a third in turn: the bare app with every library the app links loaded at exec
// and none of them used, which shows what linking them costs by itself.
//
// Run it in a private session bus with an X display (bench/tray-start.sh does): the app claims
// its single instance and tray there. Memory is read from /proc/PID/smaps_rollup.

#include "statusnotifierwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct Reading
{
    double startMs = 0;
    double rssMiB = 0;
    double pssMiB = 0;
    double privateDirtyMiB = 0;
    double anonymousMiB = 0;
    int threads = 0;
};

double field(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

int threadCount(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return 0;
}

// Launches the command, waits for its icon to register, lets it settle, reads its memory, ends it.
std::optional<Reading> measure(StatusNotifierWatcher &watcher, const QString &program,
                               const QStringList &arguments, int settleMs)
{
    std::atomic<qint64> registeredNs{-1};
    QElapsedTimer clock;
    QEventLoop loop;
    // Taken on the watcher's thread as the call arrives, not when this thread gets round to it.
    const QMetaObject::Connection stamp = QObject::connect(
        &watcher, &StatusNotifierWatcher::StatusNotifierItemRegistered, &watcher,
        [&] {
            qint64 unset = -1;
            registeredNs.compare_exchange_strong(unset, clock.nsecsElapsed());
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        QObject::disconnect(stamp);
        std::fprintf(stderr, "could not start %s\n", qPrintable(program));
        return std::nullopt;
    }
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (registeredNs.load() < 0)
        loop.exec();
    QObject::disconnect(stamp);
    if (registeredNs.load() < 0) {
        std::fprintf(stderr, "%s: no tray icon within 60 s\n", qPrintable(program));
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    Reading reading;
    reading.startMs = double(registeredNs.load()) / 1e6;
    QEventLoop settle;
    QTimer::singleShot(settleMs, &settle, &QEventLoop::quit);
    settle.exec();
    QFile rollup(u"/proc/%1/smaps_rollup"_s.arg(process.processId()));
    if (rollup.open(QIODevice::ReadOnly)) {
        const QByteArray text = rollup.readAll();
        reading.rssMiB = field(text, "Rss");
        reading.pssMiB = field(text, "Pss");
        reading.privateDirtyMiB = field(text, "Private_Dirty");
        reading.anonymousMiB = field(text, "Anonymous");
    }
    reading.threads = threadCount(process.processId());
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    return reading;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template<typename Get> std::vector<double> column(const std::vector<Reading> &readings, Get get)
{
    std::vector<double> values;
    for (const Reading &reading : readings)
        values.push_back(get(reading));
    return values;
}

void printRun(const char *label, int run, const Reading &r)
{
    std::printf("  run %d %-22s start %6.1f ms  RSS %5.1f  PSS %5.1f  private dirty %5.1f  "
                "anonymous %5.1f MiB  threads %d\n",
                run, label, r.startMs, r.rssMiB, r.pssMiB, r.privateDirtyMiB, r.anonymousMiB,
                r.threads);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Launch to tray icon, and --background memory, against a "
                                     "bare Qt tray app"_s);
    parser.addHelpOption();
    parser.addOptions({{u"app"_s, u"the app"_s, u"path"_s},
                       {u"bare"_s, u"the bare Qt tray app"_s, u"path"_s},
                       {u"linked"_s, u"the bare app linked with the app's libraries"_s, u"path"_s},
                       {u"runs"_s, u"runs of each"_s, u"n"_s, u"7"_s},
                       {u"settle-ms"_s, u"wait before reading memory"_s, u"ms"_s, u"3000"_s}});
    parser.process(app);
    const QString appPath = parser.value(u"app"_s);
    const QString barePath = parser.value(u"bare"_s);
    const QString linkedPath = parser.value(u"linked"_s);
    if (appPath.isEmpty() || barePath.isEmpty())
        parser.showHelp(2);
    const int runs = std::max(1, parser.value(u"runs"_s).toInt());
    const int settleMs = parser.value(u"settle-ms"_s).toInt();

    auto watcher = std::make_unique<StatusNotifierWatcher>();
    if (!watcher->start()) {
        std::fprintf(stderr, "could not register the tray host on the session bus\n");
        return 1;
    }

    std::printf("cores: %d (QThread::idealThreadCount), load average: ",
                QThread::idealThreadCount());
    QFile load(u"/proc/loadavg"_s);
    if (load.open(QIODevice::ReadOnly))
        std::printf("%s", load.readAll().constData());
    std::printf("runs: %d of each, in turn; memory read %d ms after the icon registered\n", runs,
                settleMs);

    const QStringList appArguments{u"--background"_s};
    // One of each first, not counted: the file cache and the font cache are warm for both after.
    if (!measure(*watcher, barePath, {}, 200) || !measure(*watcher, appPath, appArguments, 200) ||
        (!linkedPath.isEmpty() && !measure(*watcher, linkedPath, {}, 200)))
        return 1;

    std::vector<Reading> bare;
    std::vector<Reading> velmorra;
    std::vector<Reading> linked;
    struct Turn
    {
        const char *label;
        QString program;
        QStringList arguments;
        std::vector<Reading> *readings;
    };
    std::vector<Turn> turns{{"velmorra --background", appPath, appArguments, &velmorra},
                            {"bare Qt tray app", barePath, {}, &bare}};
    if (!linkedPath.isEmpty())
        turns.push_back({"bare app, app's libraries", linkedPath, {}, &linked});
    for (int run = 1; run <= runs; ++run) {
        // Each in turn, starting one later every run.
        for (size_t i = 0; i < turns.size(); ++i) {
            const Turn &turn = turns[(size_t(run) + i) % turns.size()];
            const std::optional<Reading> reading =
                measure(*watcher, turn.program, turn.arguments, settleMs);
            if (!reading)
                return 1;
            turn.readings->push_back(*reading);
            printRun(turn.label, run, *reading);
        }
        std::fflush(stdout);
    }

    struct Figure
    {
        const char *name;
        double (*get)(const Reading &);
        const char *unit;
    };
    const Figure figures[] = {
        {"launch -> tray icon registered", [](const Reading &r) { return r.startMs; }, "ms"},
        {"RSS", [](const Reading &r) { return r.rssMiB; }, "MiB"},
        {"PSS", [](const Reading &r) { return r.pssMiB; }, "MiB"},
        {"private dirty", [](const Reading &r) { return r.privateDirtyMiB; }, "MiB"},
        {"anonymous", [](const Reading &r) { return r.anonymousMiB; }, "MiB"},
        {"threads", [](const Reading &r) { return double(r.threads); }, ""},
    };
    std::printf("\nmedians of %d        velmorra --background   bare Qt tray app   ratio%s\n", runs,
                linked.empty() ? "" : "   bare app, app's libraries   ratio to bare");
    for (const Figure &figure : figures) {
        const double mine = median(column(velmorra, figure.get));
        const double reference = median(column(bare, figure.get));
        std::printf("%-32s %8.1f %-3s %14.1f %-3s %10.2fx", figure.name, mine, figure.unit,
                    reference, figure.unit, reference > 0 ? mine / reference : 0.0);
        if (!linked.empty()) {
            const double floor = median(column(linked, figure.get));
            std::printf(" %18.1f %-3s %12.2fx", floor, figure.unit,
                        reference > 0 ? floor / reference : 0.0);
        }
        std::printf("\n");
    }
    return 0;
}
