pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The manager's last message: red with a warning for errors, green with a check mark otherwise.
// Its detail, when there is one, is shown whole beneath it: selectable, wrapped, and scrolled
// inside the bar when it is longer than a few lines.
Rectangle {
    id: bar

    required property string text
    required property bool isError
    property string detail: ""
    readonly property color tone: isError ? colors.red : colors.green

    implicitHeight: column.implicitHeight + 16
    color: colors.bar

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
        spacing: 4

        RowLayout {
            id: row
            Layout.fillWidth: true
            visible: bar.text !== ""
            spacing: 6

            Symbol {
                id: symbol
                objectName: "statusSymbol"
                name: bar.isError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                size: 12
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
                font.pixelSize: 11
                color: bar.tone
            }
        }

        Flickable {
            id: detailView
            objectName: "statusDetailView"
            Layout.fillWidth: true
            // Under the message, not under the symbol.
            Layout.leftMargin: row.visible ? symbol.width + row.spacing : 0
            // A few lines at most; the rest scrolls into view.
            Layout.preferredHeight: Math.min(detailText.contentHeight, detailText.font.pixelSize * 9)
            visible: bar.detail !== ""
            contentWidth: width
            contentHeight: detailText.contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            TextEdit {
                id: detailText
                objectName: "statusDetail"
                width: detailView.width
                text: bar.detail
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 11
                color: message.palette.windowText
                selectionColor: message.palette.highlight
                selectedTextColor: message.palette.highlightedText
            }
        }
    }
}
