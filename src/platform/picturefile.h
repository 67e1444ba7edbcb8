// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Cheap checks on a picture before any desktop sees it: some desktops answer success for a file
// that is missing or broken and then show nothing.
class PictureFile
{
public:
    // Empty when `filePath` is an existing, readable picture; else why not, in plain words.
    static QString problem(const QString &filePath);

    static QString absolutePath(const QString &filePath);
};
