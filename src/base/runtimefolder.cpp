// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/runtimefolder.h"

#include "base/privatepath.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Empty when `folder` is a real folder of the user's that nobody else can write; else what it is.
QString problemOf(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("is not set");
    struct stat st = {};
    if (!QDir::isAbsolutePath(folder) || ::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("(%1) does not exist").arg(folder);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("(%1) is a link").arg(folder);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("(%1) is not a folder").arg(folder);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("(%1) belongs to another user").arg(folder);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("(%1) can be written by other users").arg(folder);
    return {};
}
} // namespace

bool RuntimeFolder::isPrivate(const QString &folder)
{
    return problemOf(folder).isEmpty();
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
    return folder;
}

QString RuntimeFolder::fallbackReason()
{
    const QString problem = problemOf(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (problem.isEmpty())
        return {};
    return QStringLiteral("XDG_RUNTIME_DIR %1; the instance lock and socket are kept in %2 "
                          "instead.")
        .arg(problem, fallback());
}
