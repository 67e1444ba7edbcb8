// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The folder for this user's instance lock and socket: $XDG_RUNTIME_DIR when it is a real folder
// of the user's that nobody else can write, else a folder of the user's own cache, never a shared
// temporary folder (another user could plant a lock and a listening socket there first).
class RuntimeFolder
{
public:
    // Made 0700 when it is the cache fallback.
    static QString path();
    // The fallback: velmorra under $XDG_CACHE_HOME (~/.cache).
    static QString fallback();
    // Empty when $XDG_RUNTIME_DIR is used; else why not, in a sentence that names the fallback.
    static QString fallbackReason();
    // A real folder (no link) of the user's that nobody else can write.
    static bool isPrivate(const QString &folder);
};
