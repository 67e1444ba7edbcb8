// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// Prompt, options, the generate button, the provider line, missing keys and the schedule.
ScrollView {
    id: sidebar

    required property WallpaperManager manager

    objectName: "sidebar"
    // 280 wide, or as wide as a larger font needs for the controls whose text cannot wrap.
    readonly property real neededWidth: Math.max(280, Math.ceil(Math.max(column.implicitWidth, generateMetrics.advanceWidth + generateButton.leftPadding + generateButton.rightPadding)) + 40)

    // Where the window's keyboard focus starts.
    function focusPrompt() {
        promptEdit.forceActiveFocus()
    }

    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 40
    ScrollBar.horizontal: HiddenScrollBar {
        policy: ScrollBar.AlwaysOff
    }
    ScrollBar.vertical: HiddenScrollBar {
        parent: sidebar
        x: sidebar.width - width
        y: sidebar.topPadding
        height: sidebar.availableHeight
    }

    SemanticColors {
        id: colors
        palette: sidebar.palette
    }

    // The button's widest label, whichever it shows now.
    TextMetrics {
        id: generateMetrics
        font: generateButton.font
        text: "Generate & Set Wallpaper"
    }

    readonly property FocusScroller focusScroller: FocusScroller {
        flickable: sidebar.contentItem as Flickable
    }

    background: Rectangle {
        color: colors.bar
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: sidebar.availableWidth - 40
        spacing: 20

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            SectionTitle {
                text: "Prompt"
            }

            Rectangle {
                id: promptBox

                // 80 to 120 high, or four to six lines where a larger font needs more.
                function fit() {
                    const line = TextStyles.bodyMetrics.lineSpacing
                    const lowest = Math.max(80, Math.ceil(line * 4)), highest = Math.max(120, Math.ceil(line * 6))
                    Layout.preferredHeight = Math.min(highest, Math.max(lowest, promptEdit.contentHeight)) + 16
                }

                Layout.fillWidth: true
                Layout.preferredHeight: 96
                Component.onCompleted: fit()
                radius: 8
                color: sidebar.palette.base
                border.color: promptEdit.activeFocus ? sidebar.palette.highlight : colors.separator
                border.width: promptEdit.activeFocus ? 2 : 1

                ScrollView {
                    id: promptScroll
                    anchors.fill: parent
                    anchors.margins: 8
                    ScrollBar.vertical: HiddenScrollBar {
                        parent: promptScroll
                        x: promptScroll.width - width
                        y: promptScroll.topPadding
                        height: promptScroll.availableHeight
                    }

                    TextArea {
                        id: promptEdit
                        objectName: "promptEdit"
                        text: sidebar.manager.prompt
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        placeholderText: "Describe the picture you want"
                        font.pointSize: TextStyles.body
                        padding: 0
                        background: null
                        Accessible.name: "Prompt"
                        Accessible.description: "What the picture should show"
                        // Tab leaves the prompt, as in any form; the prompt takes no tabs.
                        Keys.onTabPressed: event => {
                            promptEdit.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                            event.accepted = true
                        }
                        Keys.onBacktabPressed: event => {
                            promptEdit.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                            event.accepted = true
                        }
                        // Resized after the layout pass that rewrapped the text, which would
                        // otherwise keep the old height. (Qt 6.4's qmllint takes callLater for a
                        // plain value.)
                        onContentHeightChanged: Qt.callLater(promptBox.fit) // qmllint disable
                        onTextChanged: {
                            // Past the limit nothing more is taken: what was just put in, before
                            // the cursor, is cut back, and the text around it stays.
                            const excess = length - sidebar.manager.maxPromptLength
                            if (excess > 0) {
                                const end = Math.max(cursorPosition, excess)
                                remove(end - excess, end)
                                return
                            }
                            if (text !== sidebar.manager.prompt)
                                sidebar.manager.prompt = text
                        }
                    }
                }
            }

            Label {
                objectName: "promptLimitNote"
                Layout.fillWidth: true
                visible: sidebar.manager.prompt.length >= sidebar.manager.maxPromptLength
                text: "Prompts are limited to " + sidebar.manager.maxPromptLength.toLocaleString(Qt.locale(), "f", 0) + " characters."
                wrapMode: Text.Wrap
                font.pointSize: TextStyles.caption2
                color: colors.orange
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.ignored: !visible
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            SectionTitle {
                text: "Options"
            }

            Switch {
                objectName: "fourKSwitch"
                text: "4K resolution"
                checked: sidebar.manager.fourKEnabled
                onToggled: sidebar.manager.fourKEnabled = checked
                FocusRing {}
            }

            Switch {
                objectName: "nsfwSwitch"
                text: "NSFW"
                enabled: !sidebar.manager.isOpenAIOverride
                checked: sidebar.manager.nsfwEnabled
                onToggled: sidebar.manager.nsfwEnabled = checked
                FocusRing {}
            }

            RowLayout {
                objectName: "nsfwNote"
                visible: sidebar.manager.isOpenAIOverride && sidebar.manager.nsfwEnabled
                spacing: 4

                Symbol {
                    name: "info.circle"
                    size: TextStyles.caption2Symbol
                    tint: colors.orange
                }
                Label {
                    Accessible.ignored: !visible
                    text: "NSFW unavailable with OpenAI"
                    font.pointSize: TextStyles.caption2
                    color: colors.orange
                }
            }
        }

        ProminentButton {
            id: generateButton
            objectName: "generateButton"
            Layout.fillWidth: true
            implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
            enabled: sidebar.manager.canGenerate
            // The name screen readers say; the face below shows the same words.
            text: sidebar.manager.isLoading ? "Generating..." : "Generate & Set Wallpaper"
            font.pointSize: TextStyles.body
            Accessible.description: sidebar.manager.canGenerate || sidebar.manager.isLoading ? "" : sidebar.manager.missingKeys.length > 0 ? "An API key is missing" : "Write a prompt first"
            onClicked: sidebar.manager.generateAndSet()

            // The spinner and the words, centred between flexible space.
            contentItem: RowLayout {
                spacing: 4

                Item {
                    Layout.fillWidth: true
                }
                Spinner {
                    objectName: "generateSpinner"
                    Accessible.ignored: !visible
                    visible: sidebar.manager.isLoading
                    running: visible
                    color: generateButton.textColor
                }
                Label {
                    objectName: "generateLabel"
                    Layout.minimumWidth: 0
                    text: generateButton.text
                    font: generateButton.font
                    elide: Text.ElideRight
                    color: generateButton.textColor
                    Accessible.ignored: true
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }

        CancelButton {
            Layout.fillWidth: true
            manager: sidebar.manager
        }

        RowLayout {
            objectName: "providerLine"
            spacing: 4

            Symbol {
                name: "cpu"
                size: TextStyles.captionSymbol
                tint: colors.secondaryText
            }
            Label {
                objectName: "providerName"
                text: sidebar.manager.resolvedProviderName
                textFormat: Text.PlainText
                font.pointSize: TextStyles.caption
                color: colors.secondaryText
                Accessible.description: "The service that makes the picture"
            }
            Label {
                objectName: "upscaleNote"
                // One space after the name, as in running text; the row's gap read as two.
                Layout.leftMargin: TextStyles.captionMetrics.advanceWidth(" ") - parent.spacing
                Accessible.ignored: !visible
                visible: sidebar.manager.needsUpscale
                text: "+ Gemini 4K"
                font.pointSize: TextStyles.caption
                color: colors.secondaryText
            }
        }

        ColumnLayout {
            objectName: "missingKeys"
            Layout.fillWidth: true
            visible: sidebar.manager.missingKeys.length > 0
            spacing: 4

            Repeater {
                model: sidebar.manager.missingKeys

                RowLayout {
                    id: missingRow
                    required property string modelData
                    Layout.fillWidth: true
                    spacing: 4

                    Symbol {
                        name: "exclamationmark.triangle.fill"
                        size: TextStyles.captionSymbol
                        tint: colors.orange
                    }
                    Label {
                        objectName: "missingKeyRow"
                        Accessible.ignored: !visible
                        text: "Missing " + missingRow.modelData + " API key"
                        textFormat: Text.PlainText
                        // Wraps where a larger font makes it wider than the sidebar.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 0
                        wrapMode: Text.Wrap
                        font.pointSize: TextStyles.caption
                        color: colors.orange
                    }
                }
            }

            Label {
                objectName: "settingsHint"
                Accessible.ignored: !visible
                text: "Open Settings (Ctrl+,)"
                font.pointSize: TextStyles.caption2
                color: colors.secondaryText
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: colors.separator
        }

        ScheduleBlock {
            Layout.fillWidth: true
            manager: sidebar.manager
        }
    }
}
