pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmorra

ApplicationWindow {
    id: window

    required property WallpaperManager manager
    // Opens the one settings window.
    required property WallpaperApp shell

    objectName: "main"
    title: "Velmorra"
    width: 960
    height: 640
    minimumWidth: 760
    minimumHeight: 480

    ContentView {
        anchors.fill: parent
        manager: window.manager
    }

    Shortcut {
        sequences: ["Ctrl+,"]
        onActivated: window.shell.openSettings()
    }

    QuitShortcut {}
}
