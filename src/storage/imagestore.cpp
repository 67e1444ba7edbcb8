#include "storage/imagestore.h"

#include "storage/posixfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Nanoseconds since the epoch: birth time where the file system records it, else the last
// modification. Two pictures stored within one millisecond still sort apart.
std::optional<qint64> creationNanoseconds(const QString &path)
{
    struct statx info = {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_STATX_SYNC_AS_STAT,
                STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    const struct statx_timestamp *stamp = nullptr;
    if (info.stx_mask & STATX_BTIME)
        stamp = &info.stx_btime;
    else if (info.stx_mask & STATX_MTIME)
        stamp = &info.stx_mtime;
    else
        return std::nullopt;
    return qint64(stamp->tv_sec) * 1'000'000'000 + stamp->tv_nsec;
}

QDateTime toDateTime(const std::optional<qint64> &nanoseconds)
{
    return nanoseconds ? QDateTime::fromMSecsSinceEpoch(*nanoseconds / 1'000'000) : QDateTime();
}

} // namespace

QString ImageStore::directory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
                         QStringLiteral("/Velmorra");
    QDir().mkpath(path);
    return path;
}

std::optional<QUrl> ImageStore::save(const QByteArray &bytes, const QString &ext)
{
    return save(bytes, ext, QDateTime::currentDateTime());
}

std::optional<QUrl> ImageStore::save(const QByteArray &bytes, const QString &ext,
                                     const QDateTime &storedAt)
{
    // The extension becomes part of a path: it must not lead out of the folder.
    if (ext.contains(QLatin1Char('/')) || ext.contains(QChar(0)))
        return std::nullopt;

    const QString folder = directory();
    // Qt formats with fixed ASCII digits and the Gregorian calendar, so names sort by time.
    const QString stem = folder + QStringLiteral("/wallpaper_") +
                         storedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));

    // Written whole to a hidden file first, so the gallery never lists a half-written picture.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(folder) + "/.wallpaper-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return std::nullopt;
    }
    if (fd < 0)
        return std::nullopt;
    bool ok = writeFully(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.constData());
        return std::nullopt;
    }

    // A second picture within the same second gets "-2", "-3", ... before the extension.
    for (int n = 1; n < 10000; ++n) {
        QString name = stem;
        if (n > 1)
            name += QLatin1Char('-') + QString::number(n);
        name += QLatin1Char('.') + ext;
        const int error = renameWithoutReplacing(temporary, QFile::encodeName(name));
        if (error == 0)
            return QUrl::fromLocalFile(name);
        if (error != EEXIST)
            break;
    }
    ::unlink(temporary.constData());
    return std::nullopt;
}

QList<QUrl> ImageStore::allImages()
{
    const QList<Picture> listed = pictures();
    QList<QUrl> urls;
    urls.reserve(listed.size());
    for (const Picture &picture : listed)
        urls.append(picture.url);
    return urls;
}

QList<ImageStore::Picture> ImageStore::pictures()
{
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"),
                                        QStringLiteral("jpeg"), QStringLiteral("webp")};
    // Without QDir::Hidden, hidden entries (and the temporary files of save) are skipped.
    const QFileInfoList entries =
        QDir(directory()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);

    struct Entry
    {
        QString path;
        std::optional<qint64> created;
    };
    QList<Entry> kept;
    for (const QFileInfo &entry : entries) {
        if (!extensions.contains(entry.suffix().toLower()))
            continue;
        kept.append({entry.filePath(), creationNanoseconds(entry.filePath())});
    }
    // An unreadable date counts as the earliest possible one.
    static constexpr qint64 earliest = std::numeric_limits<qint64>::min();
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        return a.created.value_or(earliest) > b.created.value_or(earliest);
    });

    QList<Picture> listed;
    listed.reserve(kept.size());
    for (const Entry &entry : kept)
        listed.append({QUrl::fromLocalFile(entry.path), toDateTime(entry.created)});
    return listed;
}

void ImageStore::remove(const QUrl &file)
{
    if (file.isLocalFile())
        QFile::remove(file.toLocalFile());
}

QDateTime ImageStore::creationDate(const QString &path)
{
    return toDateTime(creationNanoseconds(path));
}
