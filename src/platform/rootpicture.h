// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QRect>

// The picture of the X root window, which setters keep in the pixmap named by _XROOTPMAP_ID, and
// a new one that changes a single monitor's part of it. Setters that paint every monitor can then
// be handed the whole screen, ready made.
class RootPicture
{
public:
    // What the root window shows beneath all windows, the size of the root window; black where
    // no setter left a picture. Null without an X display. Safe on any thread.
    static QImage current();

    // `background` with `picture` scaled to cover `area` (its middle kept, the rest cut off); the
    // rest of `background` stays as it was.
    static QImage withPictureOn(const QImage &background, const QImage &picture, const QRect &area);
};
