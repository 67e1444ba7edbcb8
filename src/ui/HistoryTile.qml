pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One stored picture: a thumbnail cropped to 16:9, its creation time, and on hover "Apply" and
// the trash button. The gallery decides what the three actions do.
Item {
    id: tile

    required property url url
    required property string path
    required property date created // invalid when the file's date is unreadable
    readonly property bool hovering: hover.hovered
    readonly property bool hasThumbnail: thumbnail.status === Image.Ready
    readonly property real radius: 10

    signal tapped
    signal applied
    signal deleted

    implicitWidth: 220
    implicitHeight: pictureArea.height + 6 + caption.height

    SemanticColors {
        id: colors
        palette: caption.palette
    }

    HoverHandler {
        id: hover
    }

    Item {
        id: pictureArea
        width: tile.width
        height: 130
        // Clicks count only inside the rounded corners.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const r = tile.radius
                const w = pictureArea.width, h = pictureArea.height
                if (point.x < 0 || point.y < 0 || point.x > w || point.y > h)
                    return false
                const cx = Math.min(Math.max(point.x, r), w - r)
                const cy = Math.min(Math.max(point.y, r), h - r)
                return (point.x - cx) * (point.x - cx) + (point.y - cy) * (point.y - cy) <= r * r
            }
        }

        Rectangle {
            objectName: "placeholder"
            anchors.fill: parent
            radius: tile.radius
            color: colors.quaternaryFill
            visible: !tile.hasThumbnail
        }

        // Decoded on the image loader's thread at the tile's size, corners already rounded.
        Image {
            id: thumbnail
            objectName: "thumbnail"
            anchors.fill: parent
            asynchronous: true
            cache: false
            sourceSize: Qt.size(Math.round(width * Screen.devicePixelRatio), Math.round(height * Screen.devicePixelRatio))
            source: width > 0 ? "image://thumbnail/" + tile.radius * Screen.devicePixelRatio + "/" + encodeURIComponent(tile.path) : ""
        }

        TapHandler {
            onTapped: tile.tapped()
        }

        Item {
            id: actionBar
            objectName: "actionBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: actions.implicitHeight + 16
            opacity: tile.hovering ? 1 : 0
            visible: opacity > 0
            clip: true

            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                    easing.type: Easing.InOutQuad
                }
            }

            // Rounded at the bottom only, following the picture's corners.
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: -tile.radius
                radius: tile.radius
                color: colors.thinMaterial
            }

            RowLayout {
                id: actions
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8

                ProminentButton {
                    objectName: "applyButton"
                    text: "Apply"
                    font.pixelSize: 11
                    padding: 4
                    leftPadding: 10
                    rightPadding: 10
                    onClicked: tile.applied()
                }
                Button {
                    objectName: "trashButton"
                    implicitWidth: implicitHeight + 8
                    padding: 4
                    icon.source: "image://symbol/trash"
                    icon.color: colors.red
                    icon.width: 14
                    icon.height: 14
                    display: AbstractButton.IconOnly
                    onClicked: tile.deleted()
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }
    }

    Label {
        id: caption
        objectName: "caption"
        anchors.top: pictureArea.bottom
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        height: 16
        text: isNaN(tile.created.getTime()) ? "" : tile.created.toLocaleString(Qt.locale(), "MMM d, HH:mm")
        font.pixelSize: 11
        color: colors.secondaryText
    }
}
