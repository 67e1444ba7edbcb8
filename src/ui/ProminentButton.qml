pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A filled button in the accent colour, for the main action of a place.
Button {
    id: button

    property color textColor: enabled ? palette.highlightedText : palette.placeholderText

    font.pixelSize: 13

    contentItem: Label {
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 28
        radius: 5
        color: !button.enabled ? Qt.rgba(button.palette.windowText.r, button.palette.windowText.g, button.palette.windowText.b, 0.12)
             : button.down ? Qt.darker(button.palette.highlight, 1.2)
             : button.hovered ? Qt.lighter(button.palette.highlight, 1.1) : button.palette.highlight
        border.color: button.visualFocus ? button.palette.windowText : "transparent"
    }
}
