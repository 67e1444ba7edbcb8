// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "storage/picturetrash.h"

#include "base/privatepath.h"
#include "storage/posixfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
void say(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

// files/<name> has its record in info/<name>.trashinfo.
QString recordOf(const QString &inTrash)
{
    const QFileInfo kept(inTrash);
    return kept.dir().absoluteFilePath(u"../info/"_s + kept.fileName() + u".trashinfo"_s);
}
QString homeTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Trash"_s;
}

// The home Trash's two folders, 0700 as the Trash's rules want, made before Qt would make them
// with the umask's modes.
bool makeHomeTrash()
{
    return PrivatePath::makeFolder(homeTrash() + u"/files"_s, PrivatePath::ownerFolder) &&
           PrivatePath::makeFolder(homeTrash() + u"/info"_s, PrivatePath::ownerFolder);
}

// A link moved to another file system: made anew there with the same target, then removed here.
// 0, or the errno of the failure.
int moveLinkAcross(const QByteArray &from, const QByteArray &to)
{
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return errno;
    if (length >= target.size())
        return ENAMETOOLONG;
    target.truncate(length);
    if (::symlink(target.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    return 0;
}

// Moves the link itself into the home Trash, never what it leads to: Qt's own move follows it
// to find the Trash and refuses a link that leads nowhere. The record is made first, with
// O_EXCL, so that it also claims the name.
std::optional<PictureTrash::Trashed> moveLinkToTrash(const QString &path, QString *why)
{
    if (!makeHomeTrash()) {
        say(why, u"there is no Trash folder"_s);
        return std::nullopt;
    }
    const QFileInfo link(path);
    const QString files = homeTrash() + u"/files/"_s;
    const QString info = homeTrash() + u"/info/"_s;
    const QByteArray record =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(link.absoluteFilePath(), "/") +
        "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(u"yyyy-MM-ddTHH:mm:ss"_s).toLatin1() + '\n';
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            n == 1 ? link.fileName()
                   : u"%1.%2.%3"_s.arg(link.completeBaseName()).arg(n).arg(link.suffix());
        const QByteArray recordPath = QFile::encodeName(info + name + u".trashinfo"_s);
        const int fd = PrivatePath::createFile(recordPath, PrivatePath::ownerFile);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            say(why, qt_error_string(errno).toLower());
            return std::nullopt;
        }
        const bool written = PrivatePath::writeAll(fd, record);
        ::close(fd);
        const QByteArray from = QFile::encodeName(path);
        const QByteArray to = QFile::encodeName(files + name);
        int error = written ? renameWithoutReplacing(from, to) : EIO;
        if (error == EXDEV) {
            error = moveLinkAcross(from, to);
        }
        if (error == EEXIST) {
            ::unlink(recordPath.constData());
            continue;
        }
        if (error != 0) {
            ::unlink(recordPath.constData());
            say(why, qt_error_string(error).toLower());
            return std::nullopt;
        }
        return PictureTrash::Trashed{path, files + name};
    }
    say(why, u"the Trash has too many pictures of that name"_s);
    return std::nullopt;
}
} // namespace

std::optional<PictureTrash::Trashed> PictureTrash::moveToTrash(const QUrl &file, QString *why)
{
    if (!file.isLocalFile()) {
        say(why, u"not a local file"_s);
        return std::nullopt;
    }
    const QString path = file.toLocalFile();
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        say(why, qt_error_string(errno).toLower());
        return std::nullopt;
    }
    if (S_ISLNK(info.st_mode))
        return moveLinkToTrash(path, why);
    if (!S_ISREG(info.st_mode)) {
        say(why, S_ISDIR(info.st_mode) ? u"it is a folder"_s : u"it is not a regular file"_s);
        return std::nullopt;
    }
    makeHomeTrash();
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        say(why, u"the Trash refused it"_s);
        return std::nullopt;
    }
    // Qt 6.4 reports success when it could make no trash folder, having moved the file to
    // "./files" under the working folder and its record to "./info". Only a file with its record
    // in a Trash is in one; anything else goes back.
    const QFileInfo kept(inTrash);
    if (!kept.isAbsolute() || !QFile::exists(recordOf(inTrash))) {
        renameWithoutReplacing(QFile::encodeName(inTrash), QFile::encodeName(path));
        if (!kept.isAbsolute()) {
            // What it made in the working folder, the folders once empty.
            const QString record = QDir::cleanPath(recordOf(inTrash));
            QFile::remove(record);
            QDir().rmdir(kept.path());
            QDir().rmdir(QFileInfo(record).path());
        }
        say(why, u"the Trash refused it"_s);
        return std::nullopt;
    }
    // Qt makes the record, and the folders of a Trash on another file system, with the umask's
    // modes; the record names where the picture was.
    ::chmod(QFile::encodeName(recordOf(inTrash)).constData(), PrivatePath::ownerFile);
    PrivatePath::makeFolder(kept.absolutePath(), PrivatePath::ownerFolder);
    PrivatePath::makeFolder(QFileInfo(recordOf(inTrash)).absolutePath(), PrivatePath::ownerFolder);
    return Trashed{path, inTrash};
}

bool PictureTrash::restore(const Trashed &trashed, QString *why)
{
    // Never over another file that took the name meanwhile.
    const QByteArray from = QFile::encodeName(trashed.inTrash);
    const QByteArray to = QFile::encodeName(trashed.original);
    int error = renameWithoutReplacing(from, to);
    struct stat info = {};
    if (error == EXDEV && ::lstat(from.constData(), &info) == 0 && S_ISLNK(info.st_mode))
        error = moveLinkAcross(from, to);
    if (error != 0) {
        say(why, error == EEXIST ? u"another file has its name now"_s
                                 : qt_error_string(error).toLower());
        return false;
    }
    QFile::remove(recordOf(trashed.inTrash));
    return true;
}
