#include "wallpaperapp.h"

#include "desktopbackgroundfactory.h"
#include "wallpapermanager.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QSystemTrayIcon>

// Placeholder shell until the windows land.
int WallpaperApp::run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmorra"));
    QApplication::setApplicationName(QStringLiteral("Velmorra"));
    QApplication::setQuitOnLastWindowClosed(false);

    QNetworkAccessManager network;
    WallpaperManager manager(&network, createDesktopBackground(), nullptr);

    QSystemTrayIcon tray(QIcon::fromTheme(QStringLiteral("applications-graphics")));
    tray.setToolTip(QStringLiteral("Velmorra"));
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    tray.setContextMenu(&menu);
    tray.show();

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("manager"), QVariant::fromValue(&manager)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmorra/Main.qml")));
    return app.exec();
}
