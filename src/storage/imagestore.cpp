#include "storage/imagestore.h"

#include "storage/posixfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Nanoseconds since the epoch: birth time where the file system records it, else the last
// modification. Two pictures stored within one millisecond still sort apart.
std::optional<qint64> nanoseconds(const struct statx &info)
{
    const struct statx_timestamp *stamp = nullptr;
    if (info.stx_mask & STATX_BTIME)
        stamp = &info.stx_btime;
    else if (info.stx_mask & STATX_MTIME)
        stamp = &info.stx_mtime;
    else
        return std::nullopt;
    return qint64(stamp->tv_sec) * 1'000'000'000 + stamp->tv_nsec;
}

std::optional<struct statx> statOf(int folder, const char *path, int flags)
{
    struct statx info = {};
    if (::statx(folder, path, AT_STATX_SYNC_AS_STAT | flags,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_BTIME | STATX_MTIME,
                &info) != 0)
        return std::nullopt;
    return info;
}

std::optional<struct statx> statOf(const QByteArray &path, int flags)
{
    return statOf(AT_FDCWD, path.constData(), flags);
}

// The user's own group when nobody else is in it (Debian's user private groups): a file it may
// write is still writable by the user alone.
std::optional<gid_t> privateGroup()
{
    std::vector<char> buffer(16384);
    struct passwd user = {};
    struct passwd *userFound = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &userFound) != 0 ||
        !userFound)
        return std::nullopt;
    const std::string name = user.pw_name;
    const gid_t gid = user.pw_gid;
    struct group group = {};
    struct group *groupFound = nullptr;
    if (::getgrgid_r(gid, &group, buffer.data(), buffer.size(), &groupFound) != 0 || !groupFound ||
        name != group.gr_name)
        return std::nullopt;
    for (char **member = group.gr_mem; member && *member; ++member) {
        if (name != *member)
            return std::nullopt;
    }
    return gid;
}

// A picture the user alone can have put there and can change: anyone else could swap what the
// gallery shows and the desktop gets.
bool ownedByUser(const struct statx &info, std::optional<gid_t> ownGroup)
{
    if (info.stx_uid != ::geteuid() || (info.stx_mode & S_IWOTH))
        return false;
    return !(info.stx_mode & S_IWGRP) || (ownGroup && info.stx_gid == *ownGroup);
}

// A listed name: not hidden (which also skips the temporary files of save), with an extension
// the gallery shows.
bool isPictureName(const QString &name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"),
                                        QStringLiteral("jpeg"), QStringLiteral("webp")};
    return extensions.contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

// What the entry `path` (relative to `folder`) is, when it is a picture the listing shows:
// regular files only (a folder, a FIFO or a device is no picture), and only the user's: a link
// must be theirs and lead to a file of theirs.
std::optional<struct statx> pictureInfo(int folder, const char *path, std::optional<gid_t> ownGroup)
{
    std::optional<struct statx> info = statOf(folder, path, AT_SYMLINK_NOFOLLOW);
    if (info && S_ISLNK(info->stx_mode))
        info = info->stx_uid == ::geteuid() ? statOf(folder, path, 0) : std::nullopt;
    if (!info || !S_ISREG(info->stx_mode) || !ownedByUser(*info, ownGroup))
        return std::nullopt;
    return info;
}

// Picture files and the folder never give others write access, whatever the umask.
constexpr mode_t folderMode = 0755;
constexpr mode_t pictureMode = 0644;

// Like mkdir -p with folderMode; a folder of ours left open to others by an older release is
// closed again.
void makeFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        ::mkdir(native.left(i).constData(), folderMode);
    }
    struct stat st = {};
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IWGRP | S_IWOTH)))
        ::chmod(native.constData(), st.st_mode & 07777 & ~(S_IWGRP | S_IWOTH));
}

constexpr char temporaryPrefix[] = ".wallpaper-";
constexpr char temporarySuffix[] = ".part";

QDateTime toDateTime(const std::optional<qint64> &nanoseconds)
{
    // In UTC: the same moment, without a time-zone lookup per picture.
    return nanoseconds ? QDateTime::fromMSecsSinceEpoch(*nanoseconds / 1'000'000, Qt::UTC)
                       : QDateTime();
}

} // namespace

QString ImageStore::directory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
                         QStringLiteral("/Velmorra");
    // One lstat while the folder is as it should be; the mkdir walk only when it is not.
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH))))
        makeFolder(path);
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
        temporary = QFile::encodeName(folder) + '/' + temporaryPrefix +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                    temporarySuffix;
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, pictureMode);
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
    return pictures(directory());
}

QList<ImageStore::Picture> ImageStore::pictures(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir && errno == ENOENT) {
        // Removed since it was made: made again, as the listing always leaves it.
        makeFolder(folder);
        dir = ::opendir(native.constData());
    }
    if (!dir)
        return {};

    struct Entry
    {
        QString name;
        std::optional<qint64> created;
    };
    const std::optional<gid_t> ownGroup = privateGroup();
    QList<Entry> kept;
    // Names and dates read straight off the open folder: one statx per entry, no path walk.
    while (const struct dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isPictureName(name))
            continue;
        if (const std::optional<struct statx> info =
                pictureInfo(::dirfd(dir), entry->d_name, ownGroup))
            kept.append({name, nanoseconds(*info)});
    }
    ::closedir(dir);

    // An unreadable date counts as the earliest possible one.
    static constexpr qint64 earliest = std::numeric_limits<qint64>::min();
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        return a.created.value_or(earliest) > b.created.value_or(earliest);
    });

    const QString prefix = folder + QLatin1Char('/');
    QList<Picture> listed;
    listed.reserve(kept.size());
    for (const Entry &entry : kept)
        listed.append({QUrl::fromLocalFile(prefix + entry.name), toDateTime(entry.created)});
    return listed;
}

std::optional<ImageStore::Picture> ImageStore::picture(const QUrl &file)
{
    if (!file.isLocalFile())
        return std::nullopt;
    const QString path = file.toLocalFile();
    if (!isPictureName(QFileInfo(path).fileName()))
        return std::nullopt;
    const std::optional<struct statx> info =
        pictureInfo(AT_FDCWD, QFile::encodeName(path).constData(), privateGroup());
    if (!info)
        return std::nullopt;
    return Picture{QUrl::fromLocalFile(path), toDateTime(nanoseconds(*info))};
}

void ImageStore::remove(const QUrl &file)
{
    if (file.isLocalFile())
        QFile::remove(file.toLocalFile());
}

QDateTime ImageStore::creationDate(const QString &path)
{
    const std::optional<struct statx> info = statOf(QFile::encodeName(path), 0);
    return toDateTime(info ? nanoseconds(*info) : std::nullopt);
}

void ImageStore::removeStaleTemporaries()
{
    removeOwnFiles(directory(), QString::fromLatin1(temporaryPrefix) + QLatin1Char('*') +
                                    QString::fromLatin1(temporarySuffix));
}
