pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The provider override, one model per service, and starting at login. Every change is stored
// at once.
ScrollView {
    id: tab

    property string providerOverride: ProviderChoices.storedOverride()
    property string geminiModel: ""
    property string grokModel: ""
    property string openaiModel: ""

    objectName: "advancedTab"
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    // Only changes are stored, never the initial values.
    onProviderOverrideChanged: ProviderChoices.setOverride(providerOverride)
    onGeminiModelChanged: ProviderChoices.setModel("gemini", geminiModel)
    onGrokModelChanged: ProviderChoices.setModel("grok", grokModel)
    onOpenaiModelChanged: ProviderChoices.setModel("openai", openaiModel)

    function loadModels() {
        geminiModel = ProviderChoices.chosenModel("gemini")
        grokModel = ProviderChoices.chosenModel("grok")
        openaiModel = ProviderChoices.chosenModel("openai")
    }

    ColumnLayout {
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
                value: tab.providerOverride
                onPicked: id => tab.providerOverride = id
            }
        }

        FormSection {
            Layout.fillWidth: true
            header: "Models"

            PickerRow {
                objectName: "geminiModelPicker"
                Layout.fillWidth: true
                title: "Gemini Model"
                choices: ProviderChoices.models("gemini")
                value: tab.geminiModel
                onPicked: id => tab.geminiModel = id
            }
            PickerRow {
                objectName: "grokModelPicker"
                Layout.fillWidth: true
                title: "Grok Model"
                choices: ProviderChoices.models("grok")
                value: tab.grokModel
                onPicked: id => tab.grokModel = id
            }
            PickerRow {
                objectName: "openaiModelPicker"
                Layout.fillWidth: true
                title: "OpenAI Model"
                choices: ProviderChoices.models("openai")
                value: tab.openaiModel
                onPicked: id => tab.openaiModel = id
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
                    Layout.fillWidth: true
                    text: "Start Velmorra at login"
                }
                Switch {
                    objectName: "autostartSwitch"
                    checked: AutostartEntry.enabled
                    // The entry is the setting: the switch shows what was written.
                    onToggled: AutostartEntry.enabled = checked
                }
            }
        }

        Item {
            Layout.preferredHeight: 2
        }
    }
}
