// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/wallpapermanager.h"
#include "storage/picturetrash.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The gallery's delete: the picture goes to the Trash and out of the history; the last one
// trashed can be put back while the gallery offers Undo.
class GalleryTrash : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(WallpaperManager *manager READ manager WRITE setManager NOTIFY managerChanged)
    // The file name of the picture Undo would put back; empty when there is none. What the
    // signals name is the picture as people know it: "the picture of Jan 3, 03:37".
    Q_PROPERTY(QString undoName READ undoName NOTIFY undoNameChanged)

public:
    explicit GalleryTrash(QObject *parent = nullptr);

    WallpaperManager *manager() const { return m_manager; }
    void setManager(WallpaperManager *manager);
    QString undoName() const;

    // Either `trashed` or `failed` follows, then the history drops the picture if it went.
    Q_INVOKABLE void moveToTrash(const QUrl &url);
    Q_INVOKABLE void undo();
    // The chance to undo has passed; the picture stays in the Trash.
    Q_INVOKABLE void forget();

signals:
    void managerChanged();
    void undoNameChanged();
    // `note` says more when there is more to say (the desktop still shows it); else empty.
    void trashed(const QString &name, const QString &note);
    void restored(const QString &name, const QUrl &url);
    void failed(const QString &name, const QString &why);

public:
    // "the picture of" and its date in the gallery's form; its file name when the date is
    // unreadable.
    static QString describe(const QUrl &url);

private:
    WallpaperManager *m_manager = nullptr;
    std::optional<PictureTrash::Trashed> m_last;
};
