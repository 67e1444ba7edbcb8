// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/appicons.h"

#include "app/trayiconengine.h"

#include <QFile>
#include <QHash>
#include <QPainter>

namespace {
struct Mapping
{
    QStringList themeNames;
    QString fallback; // file under icons/ in the resources
};

const QHash<QString, Mapping> &mappings()
{
    static const QHash<QString, Mapping> table = {
        {QStringLiteral("sparkles"),
         {{QStringLiteral(VELMORRA_APP_ID)}, QStringLiteral("sparkles")}},
        {QStringLiteral("trash"),
         {{QStringLiteral("user-trash-symbolic"), QStringLiteral("edit-delete")},
          QStringLiteral("edit-delete")}},
        {QStringLiteral("key.fill"),
         {{QStringLiteral("dialog-password")}, QStringLiteral("dialog-password")}},
        {QStringLiteral("gearshape"),
         {{QStringLiteral("preferences-system")}, QStringLiteral("preferences-system")}},
        {QStringLiteral("cpu"),
         {{QStringLiteral("cpu"), QStringLiteral("computer")}, QStringLiteral("cpu")}},
        {QStringLiteral("clock"),
         {{QStringLiteral("appointment-soon")}, QStringLiteral("appointment-soon")}},
        {QStringLiteral("exclamationmark.triangle.fill"),
         {{QStringLiteral("dialog-warning")}, QStringLiteral("dialog-warning")}},
        {QStringLiteral("checkmark.circle.fill"),
         {{QStringLiteral("emblem-ok-symbolic")}, QStringLiteral("emblem-ok-symbolic")}},
        {QStringLiteral("info.circle"),
         {{QStringLiteral("dialog-information")}, QStringLiteral("dialog-information")}},
        {QStringLiteral("xmark.circle.fill"),
         {{QStringLiteral("window-close")}, QStringLiteral("window-close")}},
        {QStringLiteral("photo.on.rectangle.angled"),
         {{QStringLiteral("image-x-generic")}, QStringLiteral("image-x-generic")}},
        {QStringLiteral("line.3.horizontal"),
         {{QStringLiteral("open-menu-symbolic"), QStringLiteral("open-menu")},
          QStringLiteral("open-menu-symbolic")}},
    };
    return table;
}
} // namespace

QString AppIcons::fallbackPath(const QString &name)
{
    const auto it = mappings().constFind(name);
    if (it == mappings().constEnd())
        return {};
    return QStringLiteral(":/qt/qml/Velmorra/icons/") + it->fallback + QStringLiteral(".svg");
}

QStringList AppIcons::symbolNames()
{
    return mappings().keys();
}

QIcon AppIcons::appIcon()
{
    return symbol(QStringLiteral("sparkles"));
}

QIcon AppIcons::trayIcon(bool busy)
{
    return QIcon(new TrayIconEngine(busy));
}

QIcon AppIcons::symbol(const QString &name)
{
    const auto it = mappings().constFind(name);
    if (it == mappings().constEnd())
        return {};
    // Symbols are drawn in the colour of their text, so only one-colour (symbolic) theme icons
    // fit; full-colour ones would turn into blots. The app icon keeps its colours.
    const bool isAppIcon = name == QStringLiteral("sparkles");
    for (const QString &themeName : it->themeNames) {
        const QString wanted = isAppIcon || themeName.endsWith(QStringLiteral("-symbolic"))
                                   ? themeName
                                   : themeName + QStringLiteral("-symbolic");
        if (QIcon::hasThemeIcon(wanted))
            return QIcon::fromTheme(wanted);
    }
    return QIcon(fallbackPath(name));
}

QImage AppIcons::render(const QString &name, const QSize &size, const QColor &tint)
{
    const QIcon icon = symbol(name);
    if (icon.isNull() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(), size));
    if (tint.isValid()) {
        // Symbols take the colour of the text they stand beside.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    return image;
}
