pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmorra

ApplicationWindow {
    id: window

    required property WallpaperManager manager

    // The shell opens the one settings window.
    signal settingsRequested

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
        onActivated: window.settingsRequested()
    }

    // A quit request from inside: the shell's quit rules close the windows and keep the tray.
    Shortcut {
        sequences: [StandardKey.Quit]
        onActivated: Qt.quit()
    }
}
