// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// One model choice: its listed models, then "Other…", where a model id can be typed, with the
// newer ids the services' docs name offered in the field's list. A typed id is checked as it is
// typed; it is used, exactly as typed, on Enter, on "Use" or when a suggestion is picked. One
// the services could not take is named beneath the field and stored nowhere.
ColumnLayout {
    id: row

    required property ModelChoice choice
    // The picker's own name; the field, its button and its message take it as their prefix.
    required property string pickerName
    // "Other…" picked here, before an id was typed.
    property bool otherPicked: false
    readonly property bool typing: otherPicked || choice.isTyped
    // An empty field says nothing yet; "Use" waits for an id.
    readonly property string problem: field.editText === "" ? "" : choice.problemWith(field.editText)

    spacing: 4

    function use(id: string) {
        if (row.choice.problemWith(id) !== "")
            return
        if (row.choice.chooseTyped(id))
            row.otherPicked = false
    }

    PickerRow {
        objectName: row.pickerName
        Layout.fillWidth: true
        title: row.choice.title
        // The last, "Other…", has the empty id.
        choices: row.choice.pickerChoices
        value: row.typing ? "" : row.choice.modelId
        onPicked: id => {
            if (id === "") {
                row.otherPicked = true
                field.editText = row.choice.typedModelId
                field.contentItem.forceActiveFocus()
            } else {
                row.otherPicked = false
                row.choice.modelId = id
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: row.typing
        spacing: 8

        FittedComboBox {
            id: field
            objectName: row.pickerName + "Field"
            Layout.fillWidth: true
            editable: true
            model: row.choice.suggestions
            Accessible.name: row.choice.title + " id"
            Accessible.description: row.problem
            Component.onCompleted: editText = row.choice.typedModelId
            onAccepted: row.use(editText)
            onActivated: row.use(currentText)
            FocusRing {}

            Connections {
                target: row.choice
                // A typed id chosen elsewhere (from the main window, say) shows here too.
                function onModelIdChanged() {
                    if (row.choice.isTyped && !field.activeFocus)
                        field.editText = row.choice.typedModelId
                }
            }
        }
        Button {
            objectName: row.pickerName + "Use"
            text: "Use"
            enabled: row.problem === "" && field.editText !== ""
                     && !(row.choice.isTyped && field.editText === row.choice.modelId)
            // The button turns disabled once the id is in use: the keyboard stays in the field.
            onClicked: {
                row.use(field.editText)
                field.forceActiveFocus(Qt.TabFocusReason)
            }
            FocusRing {}
        }
    }

    Label {
        objectName: row.pickerName + "ListProblem"
        Layout.fillWidth: true
        visible: row.choice.listProblem !== ""
        text: row.choice.listProblem
        wrapMode: Text.Wrap
        color: listColors.orange
        font.pointSize: TextStyles.caption

        SemanticColors {
            id: listColors
            palette: row.palette
        }
    }

    Label {
        objectName: row.pickerName + "Problem"
        Layout.fillWidth: true
        visible: row.typing && row.problem !== ""
        text: row.problem
        wrapMode: Text.Wrap
        color: colors.red
        font.pointSize: TextStyles.caption

        SemanticColors {
            id: colors
            palette: row.palette
        }
    }
}
