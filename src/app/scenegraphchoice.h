// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// Which scene graph draws the windows. Without a GPU, OpenGL runs on Mesa's software
// rasteriser, which stays loaded for the life of the process once a window has opened (about
// 70 MiB and thirty threads left in the tray after the window closed). Qt's own software
// renderer draws these windows as well, and goes with them.
class SceneGraphChoice
{
public:
    // A GPU renders here: a DRM render node, or NVIDIA's own device. A display-only card
    // (simpledrm, efifb) has no render node and counts as none.
    static bool hasGpu(const QString &deviceFolder = QStringLiteral("/dev"));
    // The software scene graph, unless a GPU renders or the user chose a backend.
    static bool wantsSoftware(const QString &deviceFolder = QStringLiteral("/dev"));
    // Before the first window.
    static void applyForThisMachine(const QString &deviceFolder = QStringLiteral("/dev"));
};
