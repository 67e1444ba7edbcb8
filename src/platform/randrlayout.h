// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

// The X server's monitors and outputs as RandR reports them. Qt names an X11 screen after its
// RandR monitor, while xwallpaper and xfdesktop know outputs (connectors); a monitor the user or
// the server defined need not be named after its output, nor have one.
class RandrLayout
{
public:
    struct Output
    {
        QString name;
        QRect geometry; // of its CRTC
    };
    struct Monitor
    {
        QString name;
        QRect geometry;
        bool primary = false;
        QStringList outputs;
    };

    QList<Output> outputs; // connected ones that show something
    QList<Monitor> monitors;

    // The layout of the X display in $DISPLAY; empty without one or without RandR.
    static RandrLayout current();

    // The outputs that show the screen named `screenName`: the output of that name, else the
    // monitor's own outputs, else outputs whose area is exactly the monitor's. Empty when no
    // output is known to show it.
    QStringList outputsShowing(const QString &screenName) const;

    // Where the screen named `screenName` lies: the monitor of that name, else the output; an
    // empty rectangle when neither is known.
    QRect geometryOf(const QString &screenName) const;

    // The monitors in the order GTK numbers them: leftmost first, then topmost, then the taller
    // and the wider.
    QList<Monitor> monitorsInGtkOrder() const;
};
