// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// Symbols by the names the UI uses ("trash", "clock", ...): the icon theme's icon where it has
// one, else the SVG shipped in the resources, so every symbol shows on a bare machine.
class AppIcons
{
public:
    static QIcon appIcon();
    // Monochrome, for the tray, in its busy variant while a run is in progress: see
    // TrayIconEngine.
    static QIcon trayIcon(bool busy = false);
    static QIcon symbol(const QString &name);
    // A symbol drawn at `size`; with a valid `tint` its shape is filled with that colour.
    static QImage render(const QString &name, const QSize &size, const QColor &tint = {});
    static QString fallbackPath(const QString &name);
    static QStringList symbolNames();
};
