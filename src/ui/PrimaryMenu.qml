// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The main window's menu (☰): the settings, the keyboard shortcuts, About and Quit. F10 opens it
// from anywhere in the window.
ToolButton {
    id: button

    required property WallpaperApp shell

    objectName: "primaryMenuButton"
    icon.source: "image://symbol/line.3.horizontal"
    icon.color: palette.buttonText
    icon.width: TextStyles.bodySymbol
    icon.height: TextStyles.bodySymbol
    display: AbstractButton.IconOnly
    text: "Main Menu"
    Accessible.name: "Main Menu"
    Accessible.role: Accessible.ButtonMenu
    ToolTip.visible: hovered && !menu.visible
    ToolTip.text: "Main Menu (F10)"
    ToolTip.delay: 500
    // Qt 6.4 reports a screen reader's press done without clicking.
    Accessible.onPressAction: if (enabled) clicked()
    onClicked: menu.opened ? menu.close() : menu.open()

    function openMenu() {
        menu.open()
    }

    FocusRing {}

    component Entry: MenuItem {
        id: entry
        property string shortcutText: ""

        contentItem: RowLayout {
            spacing: 24
            Label {
                Layout.fillWidth: true
                text: entry.text
                font: entry.font
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.windowText
                Accessible.ignored: true
            }
            Label {
                visible: entry.shortcutText !== ""
                text: entry.shortcutText
                font: entry.font
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.placeholderText
                Accessible.ignored: true
            }
        }
        Accessible.name: entry.text
        Accessible.description: entry.shortcutText
        // Qt 6.4 reports a screen reader's press done without clicking.
        Accessible.onPressAction: if (enabled) clicked()
    }

    Menu {
        id: menu
        objectName: "primaryMenu"
        y: button.height
        x: 0
        // As wide as its widest entry: the style's fixed width cuts them at large fonts.
        width: {
            let widest = implicitWidth
            for (let i = 0; i < count; ++i) {
                const entry = itemAt(i)
                if (entry)
                    widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding)
            }
            return widest
        }

        Entry {
            objectName: "menuSettings"
            text: "Settings\u2026"
            shortcutText: "Ctrl+,"
            onTriggered: button.shell.openSettings()
        }
        Entry {
            objectName: "menuShortcuts"
            text: "Keyboard Shortcuts"
            onTriggered: shortcuts.open()
        }
        Entry {
            objectName: "menuAbout"
            text: "About Velmorra"
            onTriggered: about.open()
        }
        MenuSeparator {}
        Entry {
            objectName: "menuQuit"
            text: "Quit"
            onTriggered: button.shell.quit()
        }
    }

    ShortcutsDialog {
        id: shortcuts
        shell: button.shell
    }

    AboutDialog {
        id: about
        shell: button.shell
    }
}
