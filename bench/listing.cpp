// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Lists picture folders of 100, 1,000 and 10,000 pictures the way the gallery does
// (ImageStore::pictures: every entry checked and dated, newest first) and, as the reference in
// the same run, with a plain stat listing (readdir + fstatat, sorted by modification time) and
// with QDir sorted by time. Warm caches: each folder is listed once before the timed runs.
//
//   bench_listing [--counts 100,1000,10000] [--runs 7]
//
// The folders are made in a temporary folder and removed at the end.

#include "storage/imagestore.h"
#include "support/benchpictures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace {

bool makeFolder(const QString &folder, int count, const QByteArray &picture)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/wallpaper_%1.png").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size())
            return false;
    }
    return true;
}

// The plain listing: names and a stat each, newest first.
qsizetype statListing(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    struct Entry
    {
        QString name;
        qint64 mtime;
    };
    std::vector<Entry> entries;
    while (const struct dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st = {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0)
            entries.push_back({QFile::decodeName(entry->d_name),
                               qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
    }
    ::closedir(dir);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.mtime > b.mtime; });
    return qsizetype(entries.size());
}

qsizetype qdirListing(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Files, QDir::Time).size();
}

// Median milliseconds of `runs` runs; `listed` gets what the last run found.
double medianMs(int runs, const std::function<qsizetype()> &list, qsizetype *listed)
{
    *listed = list(); // warms the caches
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        *listed = list();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times the gallery's listing against a plain stat listing."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("counts"), QStringLiteral("Folder sizes."),
                      QStringLiteral("list"), QStringLiteral("100,1000,10000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs each."),
                      QStringLiteral("n"), QStringLiteral("7")});
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    QTemporaryDir base;
    if (!base.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QByteArray picture = BenchPictures::smallPng(Qt::darkCyan);
    std::printf("cores: %d; median of %d warm runs\n", QThread::idealThreadCount(), runs);
    std::printf("%8s  %14s  %14s  %10s  %14s\n", "pictures", "ImageStore ms", "stat list ms",
                "ratio", "QDir by time ms");
    for (const QString &countText : parser.value(QStringLiteral("counts")).split(u',')) {
        const int count = countText.toInt();
        const QString folder = base.path() + QStringLiteral("/set-") + countText;
        if (count <= 0 || !makeFolder(folder, count, picture)) {
            std::fprintf(stderr, "cannot make a folder of %s pictures\n", qPrintable(countText));
            return 1;
        }
        qsizetype byStore = 0, byStat = 0, byQDir = 0;
        const double store = medianMs(
            runs, [&] { return ImageStore::pictures(folder).size(); }, &byStore);
        const double plain = medianMs(
            runs, [&] { return statListing(folder); }, &byStat);
        const double qdir = medianMs(
            runs, [&] { return qdirListing(folder); }, &byQDir);
        if (byStore != count || byStat != count || byQDir != count) {
            std::fprintf(stderr, "listed %lld / %lld / %lld of %d\n", qlonglong(byStore),
                         qlonglong(byStat), qlonglong(byQDir), count);
            return 1;
        }
        std::printf("%8d  %14.2f  %14.2f  %9.2fx  %14.2f\n", count, store, plain, store / plain,
                    qdir);
    }
    return 0;
}
