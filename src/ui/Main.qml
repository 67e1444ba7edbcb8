pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmorra

ApplicationWindow {
    id: window

    required property WallpaperManager manager

    title: "Velmorra"
    width: 960
    height: 640
    visible: true

    Label {
        anchors.centerIn: parent
        text: "Velmorra"
    }
}
