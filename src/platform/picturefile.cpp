// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/picturefile.h"

#include <QFileInfo>
#include <QImageReader>

QString PictureFile::problem(const QString &filePath)
{
    if (filePath.isEmpty())
        return QStringLiteral("no picture file was given");
    const QFileInfo info(filePath);
    if (!info.exists())
        return QStringLiteral("the picture file does not exist");
    if (!info.isFile())
        return QStringLiteral("the picture file is not a regular file");
    // Reads the header only: the size, not the pixels.
    QImageReader reader(filePath);
    if (!reader.canRead() || !reader.size().isValid())
        return QStringLiteral("the file is not a readable picture");
    return {};
}

QString PictureFile::absolutePath(const QString &filePath)
{
    return QFileInfo(filePath).absoluteFilePath();
}
