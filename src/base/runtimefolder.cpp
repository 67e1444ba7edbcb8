#include "base/runtimefolder.h"

#include "base/privatepath.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

bool RuntimeFolder::isPrivate(const QString &folder)
{
    struct stat st = {};
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) &&
           ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

QString RuntimeFolder::fallback()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/velmorra");
}

QString RuntimeFolder::path()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivate(runtime))
        return QDir::cleanPath(runtime);
    const QString folder = fallback();
    PrivatePath::makeFolder(folder, PrivatePath::ownerFolder);
    static bool told = false;
    if (!told) {
        told = true;
        const QString why = runtime.isEmpty()
                                ? QStringLiteral("XDG_RUNTIME_DIR is not set")
                                : QStringLiteral("XDG_RUNTIME_DIR (%1) is not a folder of this "
                                                 "user's closed to others")
                                      .arg(runtime);
        qWarning("Velmorra: %s; the instance lock and socket are kept in %s instead.",
                 qPrintable(why), qPrintable(folder));
    }
    return folder;
}
