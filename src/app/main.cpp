// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/wallpaperapp.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmorraPlugin)

int main(int argc, char *argv[])
{
    return WallpaperApp::run(argc, argv);
}
