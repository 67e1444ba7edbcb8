// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

// A symbolic link with a plain name (letters, digits, "/._-") that points at a picture. Some
// tools parse the path they are given (sway expands it like a shell word, hyprpaper splits at
// commas); handing them this link keeps any file name safe.
class PictureLink
{
public:
    // `folder` empty: $XDG_RUNTIME_DIR/velmorra, else velmorra-<uid> in the temporary folder
    // ($TMPDIR or /tmp), which must be a real folder of this user's closed to others. A folder
    // the caller names is used as it is (created if missing).
    explicit PictureLink(QString folder = {});

    // A new link to `target` (a fresh name each time, so a desktop that caches by path repaints),
    // or empty with `error` set.
    QString create(const QString &target, QString *error);

    // Removes the links made before `keep`, which the desktop may still read.
    void removeAllBut(const QString &keep);
    // Removes one link that the desktop refused.
    void discard(const QString &link);

    static bool isPlain(const QString &path);

private:
    // Creates the folder if missing; why it cannot hold links, or empty.
    QString folderProblem() const;

    QString m_folder;
    bool m_ownFolder = false;
    QStringList m_links;
    int m_counter = 0;
};
