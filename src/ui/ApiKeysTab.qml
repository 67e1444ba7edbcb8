// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

ScrollView {
    id: tab

    readonly property alias geminiKey: gemini.key
    readonly property alias grokKey: grok.key
    readonly property alias openaiKey: openai.key
    readonly property alias geminiSaved: gemini.saved
    readonly property alias grokSaved: grok.saved
    readonly property alias openaiSaved: openai.saved

    objectName: "apiKeysTab"
    // What the window must give the tab to show all of it.
    readonly property real neededWidth: column.implicitWidth + 32
    readonly property real neededHeight: column.implicitHeight

    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: HiddenScrollBar {
        parent: tab
        x: tab.width - width
        y: tab.topPadding
        height: tab.availableHeight
    }

    readonly property FocusScroller focusScroller: FocusScroller {
        flickable: tab.contentItem as Flickable
    }

    function loadAllKeys() {
        gemini.load()
        grok.load()
        openai.load()
    }

    function focusKey(providerId: string) {
        for (const row of [gemini, grok, openai]) {
            if (row.providerId === providerId)
                row.focusField()
        }
    }

    function focusFirstEmpty() {
        loadAllKeys()
        for (const row of [gemini, grok, openai]) {
            if (row.key === "") {
                row.focusField()
                return
            }
        }
        gemini.focusField()
    }

    ColumnLayout {
        id: column
        x: 16
        width: tab.availableWidth - 32
        spacing: 14

        Item {
            Layout.preferredHeight: 2
        }

        FormSection {
            Layout.fillWidth: true
            header: "Gemini"
            footer: "Used for default generation and 4K upscaling."
            ApiKeyRow {
                id: gemini
                Layout.fillWidth: true
                label: "Gemini"
                providerId: "gemini"
            }
        }

        FormSection {
            Layout.fillWidth: true
            header: "Grok (xAI)"
            footer: "Used when NSFW is enabled."
            ApiKeyRow {
                id: grok
                Layout.fillWidth: true
                label: "Grok"
                providerId: "grok"
            }
        }

        FormSection {
            Layout.fillWidth: true
            header: "OpenAI"
            footer: "Available as an override in Advanced settings."
            ApiKeyRow {
                id: openai
                Layout.fillWidth: true
                label: "OpenAI"
                providerId: "openai"
            }
        }

        Item {
            Layout.preferredHeight: 2
        }
    }
}
