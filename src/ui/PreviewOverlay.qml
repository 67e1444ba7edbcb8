pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// A stored picture full size over the whole window. It shows only once the file decodes; a click
// anywhere closes it, and no key does.
Item {
    id: overlay

    required property WallpaperManager manager
    required property url url
    // Kept while fading out, so the picture stays until the overlay is gone.
    property url shownUrl: ""
    readonly property bool shown: url.toString() !== "" && picture.status === Image.Ready

    signal closeRequested

    objectName: "previewOverlay"
    opacity: shown ? 1 : 0
    visible: opacity > 0

    // Read from the file afresh each time it opens: the same source again would not reload, and a
    // file that failed once would stay failed.
    onUrlChanged: {
        if (url.toString() === "")
            return
        shownUrl = ""
        shownUrl = url
    }
    onVisibleChanged: {
        if (!visible && url.toString() === "")
            shownUrl = ""
    }

    Behavior on opacity {
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.85)
    }

    // Decoded off the UI thread, no larger than the window shows it.
    Image {
        id: picture
        objectName: "previewImage"
        anchors.fill: parent
        anchors.margins: 32
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        source: overlay.shownUrl
        sourceSize: Qt.size(Math.round(overlay.width * Screen.devicePixelRatio), Math.round(overlay.height * Screen.devicePixelRatio))
        onStatusChanged: {
            // An unreadable file opens nothing.
            if (status === Image.Error && overlay.url.toString() !== "") {
                overlay.shownUrl = ""
                overlay.closeRequested()
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: overlay.closeRequested()
    }

    ToolButton {
        objectName: "previewCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        flat: true
        icon.source: "image://symbol/xmark.circle.fill"
        icon.color: Qt.rgba(1, 1, 1, 0.7)
        icon.width: 28
        icon.height: 28
        display: AbstractButton.IconOnly
        background: null
        onClicked: overlay.closeRequested()
    }

    RowLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 12

        ProminentButton {
            objectName: "previewApplyButton"
            text: "Set as Wallpaper"
            implicitHeight: 36
            onClicked: {
                overlay.manager.setWallpaper(overlay.url)
                overlay.closeRequested()
            }
        }
        Button {
            objectName: "previewCloseTextButton"
            text: "Close"
            implicitHeight: 36
            onClicked: overlay.closeRequested()
        }
    }
}
