// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

// Looks at every text shown in a window as a reader would: a text must fit its own box (or be
// elided, and then carry a tooltip with the whole text), no glyph may be cut by a clipping
// ancestor or the window's edge, and no text may overlap a neighbour in its row or column.
// Texts scrolled out of a vertically scrolling area are not faults; text cut at such an area's
// sides is.
namespace TextFit {

// One line per fault, naming the text and what is wrong.
QStringList faults(QQuickWindow *window);

// Saves a picture of the window under $VELMORRA_SHOTS_DIR (when set) as `name`.png.
void saveShot(QQuickWindow *window, const QString &name);

} // namespace TextFit
