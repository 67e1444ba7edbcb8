#include "app/gallerytrash.h"

#include "engine/wallpapermanager.h"

#include <QFileInfo>

GalleryTrash::GalleryTrash(QObject *parent)
    : QObject(parent)
{}

void GalleryTrash::setManager(WallpaperManager *manager)
{
    m_manager = manager;
    emit managerChanged();
}

QString GalleryTrash::undoName() const
{
    return m_last ? QFileInfo(m_last->original).fileName() : QString();
}

void GalleryTrash::moveToTrash(const QUrl &url)
{
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    QString why;
    if (std::optional<PictureTrash::Trashed> moved = PictureTrash::moveToTrash(url, &why)) {
        m_last = std::move(moved);
        emit undoNameChanged();
        emit trashed(name);
    } else {
        emit failed(name, why);
    }
    if (m_manager)
        m_manager->dropFromHistory(url);
}

void GalleryTrash::undo()
{
    if (!m_last)
        return;
    const PictureTrash::Trashed last = *std::exchange(m_last, std::nullopt);
    emit undoNameChanged();
    const QString name = QFileInfo(last.original).fileName();
    QString why;
    if (PictureTrash::restore(last, &why))
        emit restored(name);
    else
        emit failed(name, why);
    if (m_manager)
        m_manager->addToHistory(QUrl::fromLocalFile(last.original));
}

void GalleryTrash::forget()
{
    if (!m_last)
        return;
    m_last.reset();
    emit undoNameChanged();
}
