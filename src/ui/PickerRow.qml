// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// A titled pop-up of {id, label} choices. A value that is no choice shows nothing selected.
RowLayout {
    id: row

    required property string title
    required property var choices
    required property string value

    signal picked(string id)

    spacing: 8

    // Where the window cannot grow any more (a large font on a small screen) the title wraps,
    // and the choice keeps the room its text needs.
    Label {
        Layout.fillWidth: true
        text: row.title
        wrapMode: Text.Wrap
    }

    FittedComboBox {
        id: box
        FocusRing {}
        objectName: "comboBox"
        Layout.preferredWidth: Math.max(220, implicitWidth)
        Layout.minimumWidth: implicitWidth
        Accessible.name: row.title
        model: row.choices
        textRole: "label"
        valueRole: "id"
        currentIndex: count > 0 ? indexOfValue(row.value) : -1
        displayText: currentIndex >= 0 ? currentText : ""
        onActivated: row.picked(currentValue)
    }
}
