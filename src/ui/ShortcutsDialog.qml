// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The keys the windows answer to, a row each.
Dialog {
    id: dialog

    required property WallpaperApp shell
    // Without a tray, Ctrl+Q ends the app: nothing else would be left to quit it from.
    property bool trayShown: true

    objectName: "shortcutsDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 20
    title: "Keyboard Shortcuts"
    footer: DialogButtonBox {
        Button {
            objectName: "dialogCloseButton"
            text: "Close"
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: dialog.close()

            FocusRing {}
        }
    }
    onAboutToShow: trayShown = shell.isTrayShown()

    readonly property var entries: [
        ["Ctrl+,", "Open the settings"],
        ["F10", "Open the main menu"],
        ["Ctrl+W", "Close the window; Velmorra keeps running"],
        ["Ctrl+Q", trayShown ? "Close the windows; Velmorra stays in the tray" : "Quit Velmorra"],
        ["Tab, Shift+Tab", "Move between controls"],
        ["Arrow keys", "Move between pictures in the gallery"],
        ["Enter, Space", "Open the picture"],
        ["Delete", "Move the picture to the Trash"],
        ["Ctrl+Z", "Put back the picture just moved to the Trash"],
        ["Escape", "Close the settings, a menu or this window"]
    ]

    SemanticColors {
        id: colors
        palette: dialog.palette
    }

    GridLayout {
        columns: 2
        columnSpacing: 24
        rowSpacing: 6

        Repeater {
            model: dialog.entries.length * 2

            Label {
                id: cell
                required property int index
                readonly property var entry: dialog.entries[Math.floor(index / 2)]
                objectName: index % 2 === 0 ? "shortcutKeys" : "shortcutMeaning"
                text: cell.entry[index % 2]
                font.weight: index % 2 === 0 ? Font.Medium : Font.Normal
                color: index % 2 === 0 ? dialog.palette.windowText : colors.secondaryText
            }
        }
    }
}
