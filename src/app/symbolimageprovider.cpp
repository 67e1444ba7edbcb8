// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/symbolimageprovider.h"

#include "app/appicons.h"

#include <QUrlQuery>

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype query = id.indexOf(u'?');
    const QString name = id.left(query);
    QColor tint;
    if (query >= 0)
        tint = QColor::fromString(
            QUrlQuery(id.mid(query + 1)).queryItemValue(QStringLiteral("color")));
    const QSize wanted =
        requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(16, 16);
    QImage image = AppIcons::render(name, wanted, tint);
    if (size)
        *size = image.size();
    return image;
}
