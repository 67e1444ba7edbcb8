// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The longest time the UI thread is held while the gallery loads and reloads a large picture
// folder: a 1 ms heartbeat timer on the UI thread records the longest gap between its ticks.
// The real shell runs with its main window open (offscreen unless QT_QPA_PLATFORM says
// otherwise) in a private HOME whose picture folder holds --count pictures. Measured: start-up
// until the first listing shows, a reload of the unchanged folder, a reload after a picture was
// added by hand, a picture stored by a run, and a deletion. The reference, in the same run, is
// the reload as a synchronous call on the UI thread (listing plus model update), as it was done
// before the listing moved to a worker.
//
//   bench_gallery_stall [--count 10000] [--runs 3]

#include "app/wallpaperapp.h"
#include "engine/historymodel.h"
#include "engine/wallpapermanager.h"
#include "platform/unavailabledesktopbackground.h"
#include "storage/imagestore.h"
#include "support/benchpictures.h"
#include "support/heartbeat.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until `signal` of `sender` comes, then `settleMs` more.
template<typename Object, typename Signal>
bool waitFor(const Object *sender, Signal signal, int settleMs = 100, int timeoutMs = 60000)
{
    QEventLoop loop;
    bool arrived = false;
    const QMetaObject::Connection connection = QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return arrived;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything the app reads and writes stays in a folder of its own.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(home.path() + u'/' + QLatin1String(variable)));
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CURRENT_DESKTOP");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmorra"));
    QApplication::setApplicationName(QStringLiteral("Velmorra"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The gallery's longest UI-thread stall."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("count"), QStringLiteral("Pictures in the folder."),
                      QStringLiteral("n"), QStringLiteral("10000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs of each step."),
                      QStringLiteral("n"), QStringLiteral("3")});
    parser.process(app);
    const int count = std::max(1, parser.value(QStringLiteral("count")).toInt());
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    const QString folder = ImageStore::directory();
    const QByteArray picture = BenchPictures::smallPng(Qt::darkCyan);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/wallpaper_%1.png").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size()) {
            std::fprintf(stderr, "cannot write the pictures\n");
            return 1;
        }
    }

    std::printf("cores: %d; %d pictures; platform %s; median of %d runs; longest gap between 1 ms "
                "heartbeats on the UI thread\n",
                QThread::idealThreadCount(), count, qPrintable(QGuiApplication::platformName()),
                runs);

    // The reference: the reload done synchronously on the UI thread.
    std::vector<double> reference;
    for (int i = 0; i < runs; ++i) {
        HistoryModel model;
        QElapsedTimer clock;
        clock.start();
        model.setPictures(ImageStore::pictures());
        reference.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    Heartbeat heartbeat;
    std::vector<double> startup;
    std::unique_ptr<WallpaperApp> shell;
    for (int i = 0; i < runs; ++i) {
        shell.reset();
        settle(200);
        heartbeat.reset();
        shell = std::make_unique<WallpaperApp>(
            std::make_unique<UnavailableDesktopBackground>(QStringLiteral("none")), nullptr);
        const double construction = heartbeat.longestMs();
        // The window's own first build is the QML engine's, not the gallery's: the listing's
        // part is timed from the model's first row signal to the history's announcement.
        QElapsedTimer applying;
        qint64 applied = -1;
        QObject::connect(shell->manager()->historyModel(),
                         &QAbstractItemModel::rowsAboutToBeInserted, shell.get(), [&] {
                             if (!applying.isValid())
                                 applying.start();
                         });
        QObject::connect(shell->manager(), &WallpaperManager::historyChanged, shell.get(), [&] {
            if (applying.isValid() && applied < 0)
                applied = applying.nsecsElapsed();
        });
        shell->openMainWindow();
        if (!waitFor(shell->manager(), &WallpaperManager::historyListed) ||
            shell->manager()->history().size() != count || applied < 0) {
            std::fprintf(stderr, "the gallery did not list the folder\n");
            return 1;
        }
        const double listingShown = double(applied) / 1e6;
        std::printf("  start-up run %d: shell constructed with the listing started %.1f ms; "
                    "listing applied to the open gallery %.1f ms; window's first build and "
                    "frame %.1f ms\n",
                    i + 1, construction, listingShown, heartbeat.longestMs());
        startup.push_back(std::max(construction, listingShown));
    }
    WallpaperManager *manager = shell->manager();
    settle(1000);

    // The step's own call is timed too: the rest of a stall is the view building the new tile
    // and painting the frame.
    std::vector<double> calls;
    const auto measure = [&](const std::function<void()> &step, bool listing) {
        std::vector<double> stalls;
        calls.clear();
        for (int i = 0; i < runs; ++i) {
            settle(200);
            heartbeat.reset();
            QElapsedTimer call;
            call.start();
            step();
            calls.push_back(double(call.nsecsElapsed()) / 1e6);
            if (listing)
                waitFor(manager, &WallpaperManager::historyListed);
            else
                settle(100);
            stalls.push_back(heartbeat.longestMs());
        }
        return median(stalls);
    };
    const double unchanged = measure([&] { manager->reloadHistory(); }, true);
    const double unchangedCall = median(calls);
    int added = 0;
    const double byHand = measure(
        [&] {
            QFile file(folder + QStringLiteral("/by-hand-%1.png").arg(++added));
            if (file.open(QIODevice::WriteOnly))
                file.write(picture);
            file.close();
            manager->reloadHistory();
        },
        true);
    const double byHandCall = median(calls);
    const QByteArray stored = BenchPictures::smallPng(Qt::darkRed);
    QList<QUrl> storedUrls;
    const double newPicture = measure(
        [&] {
            if (const std::optional<QUrl> url = ImageStore::save(stored, QStringLiteral("png"))) {
                storedUrls.append(*url);
                manager->addToHistory(*url);
            }
        },
        false);
    const double newPictureCall = median(calls);
    const double deletion = measure(
        [&] {
            if (!storedUrls.isEmpty())
                manager->deleteImage(storedUrls.takeLast());
        },
        false);
    const double deletionCall = median(calls);

    const double ref = median(reference);
    std::printf("reference: synchronous reload on the UI thread   %8.1f ms\n", ref);
    std::printf("start-up: construction, listing applied         %8.1f ms  (%.2fx)\n",
                median(startup), median(startup) / ref);
    const auto row = [ref](const char *what, double stall, double call) {
        std::printf("%-48s%8.1f ms  (%.2fx); the call itself %.1f ms\n", what, stall, stall / ref,
                    call);
    };
    row("reload, folder unchanged", unchanged, unchangedCall);
    row("reload after a picture added by hand", byHand, byHandCall);
    row("a picture stored by a run (save + insert)", newPicture, newPictureCall);
    row("a picture deleted (to the Trash + removal)", deletion, deletionCall);
    shell.reset();
    return 0;
}
