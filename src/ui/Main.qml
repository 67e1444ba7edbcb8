// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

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
        id: content
        anchors.fill: parent
        manager: window.manager
    }

    Component.onCompleted: content.focusPrompt()

    // In the sidebar's top corner, where a header bar would hold it.
    PrimaryMenu {
        id: primaryMenu
        x: content.sidebarWidth - width - 8
        y: 8
        shell: window.shell
    }

    Shortcut {
        sequences: ["Ctrl+,"]
        onActivated: window.shell.openSettings()
    }

    // Closes the window as its close button does; the app stays in the tray.
    Shortcut {
        sequences: ["Ctrl+W"]
        onActivated: window.close()
    }

    Shortcut {
        sequences: ["F10"]
        onActivated: primaryMenu.openMenu()
    }

    QuitShortcut {}
}
