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

    GridLayout {
        id: row
        // The button goes under the text where beside it the text would get too few words a line.
        readonly property bool narrow: width - action.implicitWidth < TextStyles.bodyMetrics.averageCharacterWidth * 32

        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        columns: narrow ? 2 : 3
        columnSpacing: 6
        rowSpacing: 6

        Symbol {
            Layout.row: 0
            Layout.column: 0
            Layout.alignment: Qt.AlignTop
            name: "exclamationmark.triangle.fill"
            size: TextStyles.captionSymbol
            tint: colors.orange
        }
        Label {
            id: noticeText
            objectName: "modelNoticeText"
            Layout.row: 0
            Layout.column: 1
            Layout.fillWidth: true
            text: bar.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
        Button {
            id: action
            FocusRing {}
            objectName: "modelNoticeAction"
            Layout.column: row.narrow ? 1 : 2
            Layout.row: row.narrow ? 1 : 0
            visible: bar.actionLabel !== ""
            text: bar.actionLabel
            Accessible.ignored: !visible
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: bar.actionTriggered()
        }
    }
}
