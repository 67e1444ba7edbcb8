// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// Shown under a key field while the key holds what no API key does: spaces, line breaks, tabs
// or other invisible characters, as a paste easily brings along. The key is still stored as
// typed; "Remove them" hands back the key without them.
RowLayout {
    id: warning

    required property string key
    // Spaces of every kind, control characters, and the invisible format characters.
    readonly property var stray: /[\s\u0000-\u001f\u007f-\u009f\u00ad\u200b-\u200f\u2028-\u202f\u2060-\u2064\ufeff]/g
    readonly property string cleaned: key.replace(stray, "")
    readonly property string found: {
        const kinds = []
        if (/[\n\r\u2028\u2029]/.test(key))
            kinds.push("line breaks")
        if (/\t/.test(key))
            kinds.push("tabs")
        if (/[ \u00a0\u1680\u2000-\u200a\u202f\u205f\u3000]/.test(key))
            kinds.push("spaces")
        if (kinds.length === 0 && cleaned !== key)
            kinds.push("invisible characters")
        return kinds.join(" and ")
    }

    signal fixed(string cleaned)

    objectName: "keyWarning"
    visible: cleaned !== key
    spacing: 4

    SemanticColors {
        id: colors
        palette: warningText.palette
    }

    Symbol {
        name: "exclamationmark.triangle.fill"
        size: TextStyles.captionSymbol
        tint: colors.orange
    }
    Label {
        id: warningText
        objectName: "keyWarningText"
        Layout.fillWidth: true
        text: "This key holds " + warning.found + "; API keys have none."
        wrapMode: Text.WordWrap
        font.pointSize: TextStyles.caption
        color: colors.orange
        Accessible.role: Accessible.AlertMessage
        Accessible.name: warningText.text
    }
    Button {
        FocusRing {}
        objectName: "keyWarningFix"
        text: "Remove them"
        font.pointSize: TextStyles.caption
        padding: 2
        leftPadding: 8
        rightPadding: 8
        Accessible.description: "Removes the " + warning.found + " from the key"
        // Qt 6.4 reports a screen reader's press done without clicking.
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: warning.fixed(warning.cleaned)
    }
}
