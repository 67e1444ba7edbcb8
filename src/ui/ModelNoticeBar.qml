// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// Before a run: a model it would use that the service no longer offers, or shuts down soon, by
// the service's own list, with the switch to one it still offers. The run itself is not held
// back.
Rectangle {
    id: bar

    required property string text
    // The switch offered; none when empty.
    property string actionLabel: ""

    signal actionTriggered

    objectName: "modelNotice"
    implicitHeight: row.implicitHeight + 16
    color: colors.bar

    Accessible.role: Accessible.AlertMessage
    Accessible.name: bar.text
    Accessible.ignored: !visible

    SemanticColors {
        id: colors
        palette: noticeText.palette
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: colors.separator
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 6

        Symbol {
            Layout.alignment: Qt.AlignTop
            name: "exclamationmark.triangle.fill"
            size: TextStyles.captionSymbol
            tint: colors.orange
        }
        Label {
            id: noticeText
            objectName: "modelNoticeText"
            Layout.fillWidth: true
            text: bar.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
        Button {
            FocusRing {}
            objectName: "modelNoticeAction"
            visible: bar.actionLabel !== ""
            text: bar.actionLabel
            Accessible.ignored: !visible
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: bar.actionTriggered()
        }
    }
}
