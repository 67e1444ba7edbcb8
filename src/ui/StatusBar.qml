// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The manager's last message: red with a warning for errors, green with a check mark otherwise,
// a spinner while the run still works. A message too long for the line is cut at its end; the
// whole of it shows in a tooltip and can be copied. Its detail, when there is one, is shown whole
// beneath it: selectable, wrapped, and scrolled inside the bar when longer than a few lines. What
// the detail offers to do (switch to a model the service still offers) is a button under it.
Rectangle {
    id: bar

    required property string text
    required property bool isError
    property bool inProgress: false
    // More words on the message; selectable, wrapping, shown only when there are any.
    property string detail: ""
    // The one thing the detail offers to do, as a button beneath it; none when empty.
    property string actionLabel: ""

    signal actionTriggered
    readonly property color tone: isError ? colors.red : colors.green

    implicitHeight: column.implicitHeight + 16
    color: colors.bar

    Accessible.role: Accessible.StatusBar
    Accessible.ignored: !visible
    Accessible.name: bar.text
    Accessible.description: bar.detail

    SemanticColors {
        id: colors
        palette: message.palette
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: colors.separator
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 2

        RowLayout {
            id: row
            Layout.fillWidth: true
            visible: bar.text !== ""
            spacing: 6

            Spinner {
                objectName: "statusSpinner"
                Accessible.ignored: !visible
                visible: bar.inProgress && !bar.isError
                running: visible
                size: TextStyles.captionSymbol
                color: bar.tone
            }
            Symbol {
                id: symbol
                objectName: "statusSymbol"
                visible: !bar.inProgress || bar.isError
                name: bar.isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                size: TextStyles.captionSymbol
                tint: bar.tone
            }
            Label {
                id: message
                objectName: "statusText"
                Layout.fillWidth: true
                text: bar.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                font.pointSize: TextStyles.caption
                color: bar.tone
                Accessible.ignored: true

                HoverHandler {
                    id: messageHover
                }
                ToolTip.visible: message.truncated && messageHover.hovered
                ToolTip.text: bar.text
                ToolTip.delay: 500
            }
            ToolButton {
                id: copyButton
                FocusRing {}
                objectName: "statusCopyButton"
                text: "Copy"
                font.pointSize: TextStyles.caption
                padding: 2
                leftPadding: 6
                rightPadding: 6
                flat: true
                Accessible.name: "Copy message"
                Accessible.ignored: !visible
                Accessible.description: "Copies the whole message to the clipboard"
                ToolTip.visible: hovered
                ToolTip.text: "Copy the whole message"
                ToolTip.delay: 500
                // Qt 6.4 reports a screen reader's press done without clicking.
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: Clipboard.copy(bar.detail === "" ? bar.text : bar.text + "\n" + bar.detail)
            }
        }

        Flickable {
            id: detailView
            objectName: "statusDetailView"
            Layout.fillWidth: true
            // Under the message, not under the symbol.
            Layout.leftMargin: row.visible ? symbol.width + row.spacing : 0
            // A few lines at most; the rest scrolls into view.
            Layout.preferredHeight: Math.min(detailText.contentHeight,
                                             TextStyles.bodyMetrics.lineSpacing * 9)
            visible: bar.detail !== ""
            contentWidth: width
            contentHeight: detailText.contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: HiddenScrollBar {}

            TextEdit {
                id: detailText
                objectName: "statusDetail"
                Accessible.ignored: !visible || !bar.visible || bar.detail === ""
                width: detailView.width
                text: bar.detail
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                readOnly: true
                selectByMouse: true
                // Read as the body text is: it says what to do.
                font.pointSize: TextStyles.body
                color: bar.palette.windowText
                selectionColor: bar.palette.highlight
                selectedTextColor: bar.palette.highlightedText
            }
        }

        Button {
            FocusRing {}
            objectName: "statusActionButton"
            Layout.leftMargin: detailView.Layout.leftMargin
            visible: bar.actionLabel !== ""
            text: bar.actionLabel
            font.pointSize: TextStyles.caption
            leftPadding: 10
            rightPadding: 10
            Accessible.ignored: !visible
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            // The offer goes once taken; the keyboard stays in the bar, on the words that say so.
            onClicked: {
                const hadFocus = activeFocus
                bar.actionTriggered()
                if (hadFocus)
                    copyButton.forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }
}
