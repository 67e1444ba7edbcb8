// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The picture folder, which is itself the history of generated pictures. The folder and the
// pictures it makes are never writable by others, whatever the umask.
class ImageStore
{
public:
    // One stored picture, with the creation date it was listed by (invalid when unreadable).
    struct Picture
    {
        QUrl url;
        QDateTime created;
    };

    // An entry with a picture's name that the listing leaves out, and why, in a few words.
    struct LeftOut
    {
        QString name;
        QString why;

        friend bool operator==(const LeftOut &, const LeftOut &) = default;
    };
    struct Listing
    {
        QList<Picture> pictures;
        QList<LeftOut> leftOut; // by name
        QString folderProblem;  // sharedFolderProblem() of the folder
    };

    // The folder, made (or closed to others again) only when it is missing or open to others.
    static QString directory();
    // Writes a new picture whole; nothing when the write failed, and then `why` says why, naming
    // the folder and the system's reason (no space left, read-only file system, ...).
    static std::optional<QUrl> save(const QByteArray &bytes, const QString &ext,
                                    QString *why = nullptr);
    // The same, named after the given moment instead of now.
    static std::optional<QUrl> save(const QByteArray &bytes, const QString &ext,
                                    const QDateTime &storedAt, QString *why = nullptr);
    // Empty when only the user can change `folder` (the picture folder); else a sentence naming
    // it, where it leads and who else can change its pictures.
    static QString sharedFolderProblem(const QString &folder);
    // For a picture just stored in a folder others can change: a copy of the very bytes stored,
    // named `name`, in a folder of the user's alone, for the desktop to show. Copies made before
    // the newest one are removed. Nothing when it cannot be written.
    static std::optional<QUrl> desktopCopy(const QByteArray &bytes, const QString &name);
    // Pictures of the folder, newest first by creation date: regular files and links to them,
    // whoever put them there.
    static QList<QUrl> allImages();
    // The same, each with the date it was sorted by.
    static QList<Picture> pictures();
    // The pictures of `folder` (what directory() gave), by the same rules. Safe on any thread:
    // it touches nothing but the file system.
    static QList<Picture> pictures(const QString &folder);
    // The same, with the entries left out and what is wrong with the folder.
    static Listing list(const QString &folder);
    // One file by the rules of the listing, with its date; nothing when the listing would not
    // show it.
    static std::optional<Picture> picture(const QUrl &file);
    static void remove(const QUrl &file);
    // Birth time where the file system records it, else the last modification; invalid if
    // unreadable.
    static QDateTime creationDate(const QString &path);
    // Deletes what killed saves left behind. Call only while no other instance of the app can be
    // saving.
    static void removeStaleTemporaries();
};
