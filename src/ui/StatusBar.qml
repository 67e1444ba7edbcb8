pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The manager's last message: red with a warning for errors, green with a check mark otherwise.
Rectangle {
    id: bar

    required property string text
    required property bool isError
    readonly property color tone: isError ? colors.red : colors.green

    implicitHeight: row.implicitHeight + 16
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

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 6

        Symbol {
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
}
