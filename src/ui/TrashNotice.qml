// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// What the last delete did, for a few seconds: moved to the Trash with "Undo", or why the
// picture stayed.
Rectangle {
    id: notice

    required property GalleryTrash trash
    property string message: ""
    property bool canUndo: false
    readonly property bool shown: message !== ""

    objectName: "trashNotice"
    visible: shown
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12
    radius: 8
    color: palette.toolTipBase
    border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.2)
    Accessible.role: Accessible.AlertMessage
    Accessible.ignored: !visible
    Accessible.name: message

    function say(text: string, undo: bool) {
        message = text
        canUndo = undo
        expiry.restart()
    }

    function dismiss() {
        expiry.stop()
        if (canUndo)
            trash.forget()
        message = ""
        canUndo = false
    }

    Connections {
        target: notice.trash
        function onTrashed(name: string, note: string) {
            notice.say("Moved " + name + " to the Trash" + (note === "" ? "" : ". " + note), true)
        }
        function onRestored(name: string) {
            notice.say("Put back " + name, false)
        }
        function onFailed(name: string, why: string) {
            notice.say(name.charAt(0).toUpperCase() + name.slice(1) + " stays: " + why, false)
        }
    }

    // Long enough to notice and reach Undo; hovering holds it.
    Timer {
        id: expiry
        interval: 8000
        running: false
        onTriggered: {
            if (noticeHover.hovered || undoButton.activeFocus)
                restart()
            else
                notice.dismiss()
        }
    }

    HoverHandler {
        id: noticeHover
    }

    Shortcut {
        sequences: ["Ctrl+Z"]
        enabled: notice.canUndo
        onActivated: notice.trash.undo()
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 10

        Label {
            objectName: "trashNoticeText"
            Layout.maximumWidth: 420
            text: notice.message
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: notice.palette.toolTipText
            Accessible.ignored: true

            // The whole of a message cut short.
            HoverHandler {
                id: messageHover
            }
            ToolTip.visible: truncated && messageHover.hovered
            ToolTip.text: notice.message
            ToolTip.delay: 500
        }
        Button {
            id: undoButton
            FocusRing {}
            objectName: "undoButton"
            Accessible.ignored: !visible
            visible: notice.canUndo
            text: "Undo"
            Accessible.description: "Puts the picture back (Ctrl+Z)"
            ToolTip.visible: hovered
            ToolTip.text: "Put the picture back (Ctrl+Z)"
            ToolTip.delay: 500
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: notice.trash.undo()
        }
    }
}
