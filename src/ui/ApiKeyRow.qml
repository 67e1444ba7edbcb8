// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// One service's key: the masked field, Save or Update and trash, and "Saved in Keychain" — or,
// when the key file could not be written, why not.
ColumnLayout {
    id: row

    required property string label
    required property string providerId
    property string key: ""
    property bool saved: false
    // Why the last save or removal failed; empty when it worked.
    property string failure: ""

    spacing: 6

    SemanticColors {
        id: colors
        palette: field.palette
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        TextField {
            id: field
            objectName: row.providerId + "KeyField"
            Layout.fillWidth: true
            placeholderText: row.label + " API Key"
            echoMode: TextInput.Password
            text: row.key
            Accessible.name: row.label + " API Key"
            onTextEdited: row.key = text
            // Enter stores the key, as "Save" or "Update" does.
            onAccepted: row.save()
            FocusRing {
                shown: field.activeFocus
            }
        }
        Button {
            objectName: row.providerId + "SaveButton"
            text: row.saved ? "Update" : "Save"
            enabled: row.key.length > 0
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: row.save()
            FocusRing {}
        }
        Button {
            objectName: row.providerId + "TrashButton"
            visible: row.saved
            icon.source: "image://symbol/trash"
            icon.color: colors.red
            icon.width: TextStyles.bodySymbol
            icon.height: TextStyles.bodySymbol
            display: AbstractButton.IconOnly
            Accessible.name: "Remove the " + row.label + " API key"
            ToolTip.visible: hovered || visualFocus
            ToolTip.text: "Remove the key"
            ToolTip.delay: 500
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: row.remove()
            FocusRing {}
        }
        // The service's own page where a key is made.
        LinkButton {
            objectName: row.providerId + "KeyPageLink"
            text: "Get a key"
            url: ApiKeyStore.keyPage(row.providerId)
            Accessible.name: "Get a " + row.label + " API key"
        }
    }

    RowLayout {
        objectName: row.providerId + "SavedNote"
        visible: row.saved && row.failure.length === 0
        spacing: 4

        Symbol {
            name: "checkmark.circle.fill"
            size: TextStyles.captionSymbol
            tint: colors.green
        }
        Label {
            text: "Saved in Keychain"
            font.pointSize: TextStyles.caption
            color: colors.green
        }
    }

    RowLayout {
        objectName: row.providerId + "FailureNote"
        visible: row.failure.length > 0
        spacing: 4

        Symbol {
            name: "exclamationmark.triangle.fill"
            size: TextStyles.captionSymbol
            tint: colors.red
        }
        Label {
            objectName: row.providerId + "FailureText"
            Layout.fillWidth: true
            text: row.failure
            font.pointSize: TextStyles.caption
            color: colors.red
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    KeyWarning {
        Layout.fillWidth: true
        key: row.key
        onFixed: cleaned => row.key = cleaned
    }

    function focusField() {
        field.forceActiveFocus(Qt.OtherFocusReason)
        field.selectAll()
    }

    // Keys are stored exactly as typed, spaces included. A failed write changes nothing stored,
    // so the row keeps its state and says why.
    function save() {
        if (key.length === 0)
            return
        const failed = ApiKeyStore.save(key, providerId)
        failure = failed.length > 0 ? "Not saved: " + failed : ""
        if (failed.length === 0)
            saved = true
    }

    function remove() {
        const failed = ApiKeyStore.remove(providerId)
        failure = failed.length > 0 ? "Not removed: " + failed : ""
        if (failed.length > 0)
            return
        key = ""
        saved = false
    }

    // A stored key fills the field; none leaves the row as it is.
    function load() {
        const stored = ApiKeyStore.load(providerId)
        if (stored === undefined || stored === null)
            return
        key = stored
        saved = true
    }
}
