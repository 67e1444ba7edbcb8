// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Every folder and file the app makes is made with the mode it names, never the umask's: nothing
// it writes (API keys, settings, pictures, thumbnails, the login entry, the instance lock) may be
// changed by another local user, and only what others must read is readable by them. A stricter
// umask still narrows what is made; a permissive one (000) cannot widen it.
class PrivatePath
{
public:
    static constexpr mode_t ownerFolder = 0700;
    static constexpr mode_t readableFolder = 0755;
    static constexpr mode_t ownerFile = 0600;
    static constexpr mode_t readableFile = 0644;

    // Like mkdir -p, but every folder it creates has `mode` (QDir::mkpath would create them
    // 0777 & ~umask). The last folder, when it is a folder of the user's (not a link) open
    // beyond `mode` (an older release, a hand-made one), is narrowed to `mode`. True when `path`
    // is a folder afterwards, also through a link.
    static bool makeFolder(const QString &path, mode_t mode = ownerFolder);
    // Creates an empty file with `mode` when there is none; a regular file of the user's open
    // beyond `mode` is narrowed to it. Writers that keep the mode of the file they replace then
    // keep it too.
    static void makeFile(const QString &path, mode_t mode = ownerFile);
    // A new file opened for writing: never an existing one and never through a link, with
    // `mode`. The descriptor (close-on-exec), or -1 with errno set.
    static int createFile(const QByteArray &path, mode_t mode);
    // Puts `bytes` whole at `path` with `mode`: written and synced to a hidden file beside it,
    // then renamed over it, so that a file or link already there is replaced, never written
    // through or trusted. 0, or the errno of the failure.
    static int replaceFile(const QString &path, const QByteArray &bytes, mode_t mode);
    // Writes all of `bytes` to the descriptor, resuming after short writes and interruptions.
    static bool writeAll(int fd, const QByteArray &bytes);
};
