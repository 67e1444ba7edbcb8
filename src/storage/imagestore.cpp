// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/imagestore.h"

#include "base/privatepath.h"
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

// A folder only the user can change: theirs, and writable by nobody else (but the user's own
// group when nobody else is in it).
bool closedToOthers(const struct stat &info, std::optional<gid_t> ownGroup)
{
    if (info.st_uid != ::geteuid() || (info.st_mode & S_IWOTH))
        return false;
    return !(info.st_mode & S_IWGRP) || (ownGroup && info.st_gid == *ownGroup);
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
// a regular file, or a link to one, whoever owns it (a picture put in by hand is the user's
// choice). A folder, a FIFO or a device is no picture and is left out, with `why` saying so;
// `why` stays empty for an entry that vanished meanwhile.
std::optional<struct statx> pictureInfo(int folder, const char *path, QString *why)
{
    std::optional<struct statx> info = statOf(folder, path, AT_SYMLINK_NOFOLLOW);
    if (!info)
        return std::nullopt;
    const bool link = S_ISLNK(info->stx_mode);
    if (link) {
        info = statOf(folder, path, 0);
        if (!info) {
            *why = QStringLiteral("a link that leads nowhere");
            return std::nullopt;
        }
    }
    if (S_ISREG(info->stx_mode))
        return info;
    if (S_ISDIR(info->stx_mode))
        *why = link ? QStringLiteral("a link to a folder") : QStringLiteral("a folder");
    else
        *why = link ? QStringLiteral("a link to something that is not a file")
                    : QStringLiteral("not a regular file");
    return std::nullopt;
}

QString errorText(int error)
{
    return qt_error_string(error);
}

// Picture files and the folder never give others write access, whatever the umask; others may
// read them, as they may read the rest of the Pictures folder.
constexpr mode_t folderMode = PrivatePath::readableFolder;
constexpr mode_t pictureMode = PrivatePath::readableFile;

void makeFolder(const QString &path)
{
    PrivatePath::makeFolder(path, folderMode);
}

QString desktopCopyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Velmorra/desktop");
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

std::optional<QUrl> ImageStore::save(const QByteArray &bytes, const QString &ext, QString *why)
{
    return save(bytes, ext, QDateTime::currentDateTime(), why);
}

std::optional<QUrl> ImageStore::save(const QByteArray &bytes, const QString &ext,
                                     const QDateTime &storedAt, QString *why)
{
    QString ignored;
    QString &reason = why ? *why : ignored;
    // The extension becomes part of a path: it must not lead out of the folder.
    if (ext.contains(QLatin1Char('/')) || ext.contains(QChar(0))) {
        reason = QStringLiteral("\"%1\" is no file extension").arg(ext);
        return std::nullopt;
    }

    const QString folder = directory();
    const auto failed = [&](int error) {
        reason =
            QStringLiteral("Could not write the picture in %1: %2").arg(folder, errorText(error));
        return std::nullopt;
    };
    // Qt formats with fixed ASCII digits and the Gregorian calendar, so names sort by time.
    const QString stem = folder + QStringLiteral("/wallpaper_") +
                         storedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));

    // Written whole to a hidden file first, so the gallery never lists a half-written picture.
    // Never through a link and never into a file that was there: in a folder others can write,
    // the file written is the file made.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(folder) + '/' + temporaryPrefix +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                    temporarySuffix;
        fd = PrivatePath::createFile(temporary, pictureMode);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    int error = 0;
    if (!PrivatePath::writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return failed(error);
    }

    // A second picture within the same second gets "-2", "-3", ... before the extension.
    error = EEXIST;
    for (int n = 1; n < 10000 && error == EEXIST; ++n) {
        QString name = stem;
        if (n > 1)
            name += QLatin1Char('-') + QString::number(n);
        name += QLatin1Char('.') + ext;
        error = renameWithoutReplacing(temporary, QFile::encodeName(name));
        if (error == 0)
            return QUrl::fromLocalFile(name);
    }
    ::unlink(temporary.constData());
    return failed(error);
}

QString ImageStore::sharedFolderProblem(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat own = {};
    struct stat target = {};
    if (::lstat(native.constData(), &own) != 0 || ::stat(native.constData(), &target) != 0 ||
        !S_ISDIR(target.st_mode) || closedToOthers(target, privateGroup()))
        return {};
    const bool foreign = target.st_uid != ::geteuid();
    QString text;
    if (S_ISLNK(own.st_mode)) {
        const QString resolved = QFileInfo(folder).canonicalFilePath();
        text = (foreign ? QStringLiteral("The picture folder %1 leads to %2, which belongs to "
                                         "another user")
                        : QStringLiteral("The picture folder %1 leads to %2, which other users "
                                         "can write to"))
                   .arg(folder, resolved.isEmpty() ? QStringLiteral("another folder") : resolved);
    } else {
        text = (foreign ? QStringLiteral("The picture folder %1 belongs to another user")
                        : QStringLiteral("Other users can write to the picture folder %1"))
                   .arg(folder);
    }
    return text + QStringLiteral(": they could change or replace its pictures. New pictures are "
                                 "set from a private copy in %1.")
                      .arg(desktopCopyFolder());
}

std::optional<QUrl> ImageStore::desktopCopy(const QByteArray &bytes, const QString &name)
{
    const QString folder = desktopCopyFolder();
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) ||
        !PrivatePath::makeFolder(folder, PrivatePath::ownerFolder))
        return std::nullopt;
    // The newest copy may be the one on the desktop now; the older ones are not.
    struct Copy
    {
        QByteArray path;
        qint64 modified;
    };
    std::vector<Copy> copies;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const struct dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const QByteArray path = QFile::encodeName(folder) + '/' + entry->d_name;
            struct stat st = {};
            if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_uid == ::geteuid())
                copies.push_back(
                    {path, qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
        }
        ::closedir(dir);
    }
    std::sort(copies.begin(), copies.end(),
              [](const Copy &a, const Copy &b) { return a.modified > b.modified; });
    for (size_t i = 1; i < copies.size(); ++i)
        ::unlink(copies[i].path.constData());

    const QString path = folder + QLatin1Char('/') + name;
    if (PrivatePath::replaceFile(path, bytes, pictureMode) != 0)
        return std::nullopt;
    return QUrl::fromLocalFile(path);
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
    return list(folder).pictures;
}

ImageStore::Listing ImageStore::list(const QString &folder)
{
    Listing listing;
    listing.folderProblem = sharedFolderProblem(folder);
    const QByteArray native = QFile::encodeName(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir && errno == ENOENT) {
        // Removed since it was made: made again, as the listing always leaves it.
        makeFolder(folder);
        dir = ::opendir(native.constData());
    }
    if (!dir)
        return listing;

    struct Entry
    {
        QString name;
        std::optional<qint64> created;
    };
    QList<Entry> kept;
    // Names and dates read straight off the open folder: one statx per entry, no path walk.
    while (const struct dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isPictureName(name))
            continue;
        QString why;
        if (const std::optional<struct statx> info = pictureInfo(::dirfd(dir), entry->d_name, &why))
            kept.append({name, nanoseconds(*info)});
        else if (!why.isEmpty())
            listing.leftOut.append({name, why});
    }
    ::closedir(dir);

    // An unreadable date counts as the earliest possible one.
    static constexpr qint64 earliest = std::numeric_limits<qint64>::min();
    std::stable_sort(kept.begin(), kept.end(), [](const Entry &a, const Entry &b) {
        return a.created.value_or(earliest) > b.created.value_or(earliest);
    });
    std::sort(listing.leftOut.begin(), listing.leftOut.end(),
              [](const LeftOut &a, const LeftOut &b) { return a.name < b.name; });

    const QString prefix = folder + QLatin1Char('/');
    listing.pictures.reserve(kept.size());
    for (const Entry &entry : kept)
        listing.pictures.append(
            {QUrl::fromLocalFile(prefix + entry.name), toDateTime(entry.created)});
    return listing;
}

std::optional<ImageStore::Picture> ImageStore::picture(const QUrl &file)
{
    if (!file.isLocalFile())
        return std::nullopt;
    const QString path = file.toLocalFile();
    if (!isPictureName(QFileInfo(path).fileName()))
        return std::nullopt;
    QString why;
    const std::optional<struct statx> info =
        pictureInfo(AT_FDCWD, QFile::encodeName(path).constData(), &why);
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
