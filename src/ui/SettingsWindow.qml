// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The settings: one API key per service, the provider override and a model per service.
// 500 × 340 as long as the content fits; a larger desktop font makes it as large as the content
// needs (within the screen), so nothing is cut off.
ApplicationWindow {
    id: window

    required property AdvancedSettings choices
    readonly property real neededWidth: Math.max(apiKeys.neededWidth, advanced.neededWidth)
    readonly property real neededHeight: tabs.implicitHeight + Math.max(apiKeys.neededHeight, advanced.neededHeight)
    readonly property real fittedWidth: Math.min(Math.max(500, Math.ceil(neededWidth)), Math.max(500, Screen.desktopAvailableWidth))
    readonly property real fittedHeight: Math.min(Math.max(340, Math.ceil(neededHeight)), Math.max(340, Screen.desktopAvailableHeight - 80))

    objectName: "settings"
    title: "Velmorra Settings"
    width: fittedWidth
    height: fittedHeight
    minimumWidth: fittedWidth
    maximumWidth: fittedWidth
    minimumHeight: fittedHeight
    maximumHeight: fittedHeight

    header: TabBar {
        id: tabs
        objectName: "settingsTabs"

        Keys.onEscapePressed: window.close()

        TabButton {
            objectName: "apiKeysTabButton"
            text: "API Keys"
            icon.source: "image://symbol/key.fill"
            icon.width: TextStyles.bodySymbol
            icon.height: TextStyles.bodySymbol
            icon.color: tabs.palette.buttonText
            FocusRing {
                outset: -2
            }
        }
        TabButton {
            objectName: "advancedTabButton"
            text: "Advanced"
            icon.source: "image://symbol/gearshape"
            icon.width: TextStyles.bodySymbol
            icon.height: TextStyles.bodySymbol
            icon.color: tabs.palette.buttonText
            FocusRing {
                outset: -2
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex
        // The key file is read afresh every time its tab comes into view; the Advanced tab
        // follows its settings as they change, and stores a model id that is missing or retired.
        onCurrentIndexChanged: window.showTab(currentIndex)
        Component.onCompleted: window.showTab(currentIndex)
        // The keyboard starts in the first field.
        focus: true
        Keys.onEscapePressed: window.close()

        ApiKeysTab {
            id: apiKeys
        }
        AdvancedTab {
            id: advanced
            choices: window.choices
        }
    }

    // Ctrl+W, and Escape where no pop-up takes it first, close the window as its close button
    // does.
    Shortcut {
        sequences: ["Ctrl+W"]
        onActivated: window.close()
    }

    QuitShortcut {}

    // The next and the previous tab, as in other tabbed windows; the keyboard goes to the tab's
    // header, where its focus shows.
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        onActivated: window.switchTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Shift+Backtab", "Ctrl+Backtab", "Ctrl+PgUp"]
        onActivated: window.switchTab(-1)
    }

    function switchTab(step: int) {
        tabs.currentIndex = (tabs.currentIndex + step + tabs.count) % tabs.count
        tabs.currentItem.forceActiveFocus(Qt.TabFocusReason)
    }

    // The keyboard starts in the first key field still empty (the first, when none is).
    Component.onCompleted: apiKeys.focusFirstEmpty()

    // Opens the API Keys tab with the keyboard in that service's field.
    function focusKeyField(providerId: string) {
        tabs.currentIndex = 0
        apiKeys.focusKey(providerId)
    }

    function showTab(index: int) {
        if (index === 0)
            apiKeys.loadAllKeys()
        else
            window.choices.storeShownModels()
    }
}
