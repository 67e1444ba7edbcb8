#include "app/wallpaperapp.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmorraPlugin)

int main(int argc, char *argv[])
{
    return WallpaperApp::run(argc, argv);
}
