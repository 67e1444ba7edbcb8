#include "storage/picturetrash.h"

#include "storage/posixfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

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
    if (!S_ISREG(info.st_mode)) {
        say(why, S_ISDIR(info.st_mode) ? u"it is a folder"_s : u"it is not a regular file"_s);
        return std::nullopt;
    }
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
    return Trashed{path, inTrash};
}

bool PictureTrash::restore(const Trashed &trashed, QString *why)
{
    // Never over another file that took the name meanwhile.
    const int error = renameWithoutReplacing(QFile::encodeName(trashed.inTrash),
                                             QFile::encodeName(trashed.original));
    if (error != 0) {
        say(why, error == EEXIST ? u"another file has its name now"_s
                                 : qt_error_string(error).toLower());
        return false;
    }
    QFile::remove(recordOf(trashed.inTrash));
    return true;
}
