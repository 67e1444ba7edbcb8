pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// One service's key: the masked field, Save or Update and trash, and "Saved in Keychain".
ColumnLayout {
    id: row

    required property string label
    required property string providerId
    property string key: ""
    property bool saved: false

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
        }
        Button {
            objectName: row.providerId + "SaveButton"
            text: row.saved ? "Update" : "Save"
            enabled: row.key.length > 0
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: row.save()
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
        }
    }

    RowLayout {
        objectName: row.providerId + "SavedNote"
        visible: row.saved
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

    KeyWarning {
        Layout.fillWidth: true
        key: row.key
        onFixed: cleaned => row.key = cleaned
    }

    // Keys are stored exactly as typed, spaces included.
    function save() {
        if (key.length === 0)
            return
        ApiKeyStore.save(key, providerId)
        saved = true
    }

    function remove() {
        ApiKeyStore.remove(providerId)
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
