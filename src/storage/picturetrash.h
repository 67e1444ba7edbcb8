// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Moves pictures of the folder to the desktop's Trash (the freedesktop one, where file managers
// show it and can restore it) and puts them back.
class PictureTrash
{
public:
    struct Trashed
    {
        QString original; // where it was, and where an undo puts it back
        QString inTrash;  // where the Trash keeps it
    };

    // Regular files go, and links: the link itself, never what it leads to (also when it leads
    // nowhere). A folder or anything else keeps its place. On failure `why` says why, in a few
    // words.
    static std::optional<Trashed> moveToTrash(const QUrl &file, QString *why = nullptr);
    // Back under its own name, unless something else took that name meanwhile; the Trash forgets
    // it.
    static bool restore(const Trashed &trashed, QString *why = nullptr);
};
