#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The picture folder, which is itself the history of generated pictures. The folder and the
// pictures are never writable by others, whatever the umask.
class ImageStore
{
public:
    // One stored picture, with the creation date it was listed by (invalid when unreadable).
    struct Picture
    {
        QUrl url;
        QDateTime created;
    };

    // The folder, made (or closed to others again) only when it is missing or open to others.
    static QString directory();
    // Writes a new picture whole; nothing when the write failed.
    static std::optional<QUrl> save(const QByteArray &bytes, const QString &ext);
    // The same, named after the given moment instead of now.
    static std::optional<QUrl> save(const QByteArray &bytes, const QString &ext,
                                    const QDateTime &storedAt);
    // Pictures of the folder, newest first by creation date: regular files of the user's that
    // others cannot write (links too, when the link and the file are the user's).
    static QList<QUrl> allImages();
    // The same, each with the date it was sorted by.
    static QList<Picture> pictures();
    // The pictures of `folder` (what directory() gave), by the same rules. Safe on any thread:
    // it touches nothing but the file system.
    static QList<Picture> pictures(const QString &folder);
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
