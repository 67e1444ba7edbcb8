pragma ComponentBehavior: Bound
import QtQuick

// A symbol by name ("trash", "clock", ...), from the icon theme or the shipped fallback. With a
// colour it is drawn in that colour, like the text beside it.
Image {
    id: symbol

    required property string name
    property color tint: "transparent"
    property real size: 16

    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
    source: "image://symbol/" + name + (tint.a > 0 ? "?color=" + encodeURIComponent(tint.toString()) : "")
    fillMode: Image.PreserveAspectFit
}
