// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/gallerytrash.h"

#include "engine/wallpapermanager.h"

#include <QFileInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

QString GalleryTrash::describe(const QUrl &url)
{
    const std::optional<ImageStore::Picture> picture = ImageStore::picture(url);
    if (!picture || !picture->created.isValid())
        return u"the picture \u201c"_s + QFileInfo(url.toLocalFile()).fileName() + u"\u201d"_s;
    return u"the picture of "_s +
           QLocale().toString(picture->created.toLocalTime(), u"MMM d, HH:mm"_s);
}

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
    const QString name = describe(url);
    QString why;
    if (std::optional<PictureTrash::Trashed> moved = PictureTrash::moveToTrash(url, &why)) {
        m_last = std::move(moved);
        emit undoNameChanged();
        // Desktops keep the picture they were given; none is told to drop it.
        const bool shown = m_manager && m_manager->desktopPicture() == url;
        emit trashed(name,
                     shown ? u"The desktop keeps showing it until another is set."_s : QString());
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
    const QUrl url = QUrl::fromLocalFile(last.original);
    QString why;
    const bool back = PictureTrash::restore(last, &why);
    const QString name = describe(url);
    if (m_manager)
        m_manager->addToHistory(url);
    // Once the history holds it again, so the gallery can go to its tile.
    if (back)
        emit restored(name, url);
    else
        emit failed(name, why);
}

void GalleryTrash::forget()
{
    if (!m_last)
        return;
    m_last.reset();
    emit undoNameChanged();
}
