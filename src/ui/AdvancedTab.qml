// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The provider override, one model per service and the 4K upscale model, starting at login and
// success notifications. The pickers show what is stored (a stale model id shows as the service's
// first model, and that id is stored as the tab comes into view; an id the user typed under
// "Other…" stays); the override and the upscale model are stored only when the user picks one.
ScrollView {
    id: tab

    required property AdvancedSettings choices

    objectName: "advancedTab"
    // What the window must give the tab to show the override and the models whole; the
    // sections below them are reached by scrolling while the window keeps its usual size.
    readonly property real neededWidth: column.implicitWidth + 32
    readonly property real neededHeight: models.y + models.implicitHeight + 16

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
            header: "Provider Override"
            footer: "Auto selects Gemini by default, Grok when NSFW is on.\nOpenAI disables NSFW; 4K uses Gemini upscale."

            PickerRow {
                objectName: "providerPicker"
                Layout.fillWidth: true
                title: "Provider"
                choices: [
                    {
                        "label": "Auto (recommended)",
                        "id": "auto"
                    },
                    {
                        "label": "Force OpenAI",
                        "id": "openai"
                    }
                ]
                value: tab.choices.providerOverride
                onPicked: id => tab.choices.providerOverride = id
            }
        }

        FormSection {
            id: models
            Layout.fillWidth: true
            header: "Models"

            Repeater {
                model: tab.choices.modelChoices

                ModelPickerRow {
                    required property ModelChoice modelData

                    Layout.fillWidth: true
                    choice: modelData
                    pickerName: modelData.providerId + "ModelPicker"
                }
            }

        }

        FormSection {
            Layout.fillWidth: true
            header: "4K Upscale"
            footer: "Pictures from Grok and OpenAI are enlarged to 4K through Gemini."

            ModelPickerRow {
                Layout.fillWidth: true
                choice: tab.choices.upscaleChoice
                pickerName: "upscaleModelPicker"
            }
        }

        FormSection {
            Layout.fillWidth: true
            header: "Model Updates"
            footer: "A list of models sends no prompt and costs nothing."

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    id: checkModelsLabel
                    Layout.fillWidth: true
                    text: "Check the services for new models"
                }
                Switch {
                    objectName: "checkModelListsSwitch"
                    Accessible.name: checkModelsLabel.text
                    Accessible.description: "Asks each service with a key which models it offers; sends no prompt and costs nothing"
                    checked: tab.choices.checkModelLists
                    onToggled: tab.choices.checkModelLists = checked
                }
            }
        }

        FormSection {
            Layout.fillWidth: true
            header: "Startup"
            footer: AutostartEntry.error

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    id: autostartLabel
                    Layout.fillWidth: true
                    text: "Start Velmorra at login"
                }
                Switch {
                    FocusRing {}
                    objectName: "autostartSwitch"
                    Accessible.name: autostartLabel.text
                    Accessible.description: "Starts Velmorra in the tray when you log in"
                    checked: AutostartEntry.enabled
                    // The entry is the setting: the switch shows what was written.
                    onToggled: AutostartEntry.enabled = checked
                }
            }
        }

        FormSection {
            Layout.fillWidth: true
            header: "Notifications"
            footer: "A failed run always brings a notification while no window is open."

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    id: notifyLabel
                    Layout.fillWidth: true
                    text: "Notify when a new wallpaper is set"
                }
                Switch {
                    FocusRing {}
                    objectName: "notifyOnSuccessSwitch"
                    Accessible.name: notifyLabel.text
                    checked: tab.choices.notifyOnSuccess
                    onToggled: tab.choices.notifyOnSuccess = checked
                }
            }
        }

        Item {
            Layout.preferredHeight: 2
        }
    }
}
