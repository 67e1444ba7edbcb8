pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The provider override and one model per service. The pickers show what is stored (a model
// the service no longer offers shows as its first one, and that id is stored as the tab comes
// into view); the override is stored only when the user picks one.
ScrollView {
    id: tab

    required property AdvancedSettings choices

    objectName: "advancedTab"
    // What the window must give the tab to show all of it.
    readonly property real neededWidth: column.implicitWidth + 32
    readonly property real neededHeight: column.implicitHeight

    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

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
            Layout.fillWidth: true
            header: "Models"

            Repeater {
                model: tab.choices.modelChoices

                PickerRow {
                    required property ModelChoice modelData

                    objectName: modelData.providerId + "ModelPicker"
                    Layout.fillWidth: true
                    title: modelData.providerName + " Model"
                    choices: modelData.models
                    value: modelData.modelId
                    onPicked: id => modelData.modelId = id
                }
            }
        }

        Item {
            Layout.preferredHeight: 2
        }
    }
}
