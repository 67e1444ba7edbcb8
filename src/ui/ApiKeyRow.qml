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
            onTextEdited: row.key = text
        }
        Button {
            objectName: row.providerId + "SaveButton"
            text: row.saved ? "Update" : "Save"
            enabled: row.key.length > 0
            onClicked: row.save()
        }
        Button {
            objectName: row.providerId + "TrashButton"
            visible: row.saved
            icon.source: "image://symbol/trash"
            icon.color: colors.red
            icon.width: 16
            icon.height: 16
            display: AbstractButton.IconOnly
            onClicked: row.remove()
        }
    }

    RowLayout {
        objectName: row.providerId + "SavedNote"
        visible: row.saved && row.failure.length === 0
        spacing: 4

        Symbol {
            name: "checkmark.circle.fill"
            size: 12
            tint: colors.green
        }
        Label {
            text: "Saved in Keychain"
            font.pixelSize: 11
            color: colors.green
        }
    }

    RowLayout {
        objectName: row.providerId + "FailureNote"
        visible: row.failure.length > 0
        spacing: 4

        Symbol {
            name: "exclamationmark.triangle.fill"
            size: 12
            tint: colors.red
        }
        Label {
            objectName: row.providerId + "FailureText"
            Layout.fillWidth: true
            text: row.failure
            font.pixelSize: 11
            color: colors.red
            wrapMode: Text.Wrap
        }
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
