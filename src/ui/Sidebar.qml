pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// Prompt, options, the generate button, the provider line, missing keys and the schedule.
ScrollView {
    id: sidebar

    required property WallpaperManager manager

    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 40
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    SemanticColors {
        id: colors
        palette: sidebar.palette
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

                function fit() {
                    Layout.preferredHeight = Math.min(120, Math.max(80, promptEdit.contentHeight)) + 16
                }

                Layout.fillWidth: true
                Layout.preferredHeight: 96
                radius: 8
                color: sidebar.palette.base
                border.color: colors.separator
                border.width: 1

                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 8

                    TextArea {
                        id: promptEdit
                        objectName: "promptEdit"
                        text: sidebar.manager.prompt
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 13
                        padding: 0
                        background: null
                        // Resized after the layout pass that rewrapped the text, which would
                        // otherwise keep the old height.
                        onContentHeightChanged: Qt.callLater(promptBox.fit)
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
                font.pixelSize: 10
                color: colors.orange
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
            }

            Switch {
                objectName: "nsfwSwitch"
                text: "NSFW"
                enabled: !sidebar.manager.isOpenAIOverride
                checked: sidebar.manager.nsfwEnabled
                onToggled: sidebar.manager.nsfwEnabled = checked
            }

            RowLayout {
                objectName: "nsfwNote"
                visible: sidebar.manager.isOpenAIOverride && sidebar.manager.nsfwEnabled
                spacing: 4

                Symbol {
                    name: "info.circle"
                    size: 11
                    tint: colors.orange
                }
                Label {
                    text: "NSFW unavailable with OpenAI"
                    font.pixelSize: 10
                    color: colors.orange
                }
            }
        }

        ProminentButton {
            id: generateButton
            objectName: "generateButton"
            Layout.fillWidth: true
            implicitHeight: 36
            enabled: sidebar.manager.canGenerate
            onClicked: sidebar.manager.generateAndSet()

            contentItem: Item {
                implicitHeight: label.implicitHeight

                RowLayout {
                    anchors.centerIn: parent
                    spacing: 4

                    BusyIndicator {
                        visible: sidebar.manager.isLoading
                        running: visible
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                    }
                    Label {
                        id: label
                        objectName: "generateLabel"
                        text: sidebar.manager.isLoading ? "Generating..." : "Generate & Set Wallpaper"
                        font.pixelSize: 14
                        color: generateButton.textColor
                    }
                }
            }
        }

        RowLayout {
            objectName: "providerLine"
            spacing: 4

            Symbol {
                name: "cpu"
                size: 12
                tint: colors.secondaryText
            }
            Label {
                objectName: "providerName"
                text: sidebar.manager.resolvedProviderName
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: colors.secondaryText
            }
            Label {
                objectName: "upscaleNote"
                visible: sidebar.manager.needsUpscale
                text: "+ Gemini 4K"
                font.pixelSize: 11
                color: colors.secondaryText
            }
        }

        ColumnLayout {
            objectName: "missingKeys"
            visible: sidebar.manager.missingKeys.length > 0
            spacing: 4

            Repeater {
                model: sidebar.manager.missingKeys

                RowLayout {
                    id: missingRow
                    required property string modelData
                    spacing: 4

                    Symbol {
                        name: "exclamationmark.triangle.fill"
                        size: 12
                        tint: colors.orange
                    }
                    Label {
                        objectName: "missingKeyRow"
                        text: "Missing " + missingRow.modelData + " API key"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: colors.orange
                    }
                }
            }

            Label {
                objectName: "settingsHint"
                text: "Open Settings (Ctrl+,)"
                font.pixelSize: 10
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
