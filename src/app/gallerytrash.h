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
    // The file name of the picture Undo would put back; empty when there is none.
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
    void trashed(const QString &name);
    void restored(const QString &name);
    void failed(const QString &name, const QString &why);

private:
    WallpaperManager *m_manager = nullptr;
    std::optional<PictureTrash::Trashed> m_last;
};
