// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// One stored picture: a thumbnail cropped to 16:9, its creation time, and on hover "Apply" and
// the trash button. The gallery decides what the three actions do. From the keyboard the
// gallery's current tile is one stop: Enter or Space opens it, the arrows move to the next
// tile, Delete trashes it, and while it has the focus its bar shows, with Apply and trash next
// in the Tab order.
FocusScope {
    id: tile

    required property url url
    required property string path
    required property date created // invalid when the file's date is unreadable
    // The gallery's current tile is the one Tab stops at.
    property bool current: false
    // The desktop shows this picture now.
    property bool isDesktopPicture: false
    readonly property bool hovering: hover.hovered
    readonly property bool hasFocusInside: pictureArea.activeFocus || applyButton.activeFocus || trashButton.activeFocus
    readonly property bool hasThumbnail: thumbnail.status === Image.Ready
    readonly property real radius: 10
    readonly property string timestamp: isNaN(created.getTime()) ? "" : created.toLocaleString(Qt.locale(), "MMM d, HH:mm")
    // What a screen reader says: down to the second, so that pictures of one minute differ.
    readonly property string spokenName: (isNaN(created.getTime()) ? "Picture" : "Picture of " + created.toLocaleString(Qt.locale(), "MMM d, HH:mm:ss")) + (isDesktopPicture ? ", on the desktop now" : "")

    signal tapped
    signal applied
    signal deleted
    // An arrow key, for the gallery to move to the next tile.
    signal moveRequested(int key)

    function focusPicture() {
        pictureArea.forceActiveFocus(Qt.TabFocusReason)
    }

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
        objectName: "pictureArea"
        width: tile.width
        height: 130
        focus: true
        activeFocusOnTab: tile.current
        Accessible.role: Accessible.ListItem
        Accessible.name: tile.spokenName
        Accessible.description: "Opens it full size"
        Accessible.selected: tile.current
        Accessible.focusable: true
        Accessible.onPressAction: tile.tapped()
        Keys.onReturnPressed: tile.tapped()
        Keys.onEnterPressed: tile.tapped()
        Keys.onSpacePressed: tile.tapped()
        Keys.onDeletePressed: tile.deleted()
        Keys.onPressed: event => {
            if ([Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down].includes(event.key)) {
                tile.moveRequested(event.key)
                event.accepted = true
            }
        }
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

        // Cut at the tile's size, corners already rounded, from a thumbnail decoded off the UI
        // thread; a resize keeps showing the last one until the next is there.
        SteadyImage {
            id: thumbnail
            objectName: "thumbnail"
            anchors.fill: parent
            sourceSize: Qt.size(Math.round(width * Screen.devicePixelRatio), Math.round(height * Screen.devicePixelRatio))
            source: width > 0 ? "image://thumbnail/" + tile.radius * Screen.devicePixelRatio + "/" + encodeURIComponent(tile.path) : ""
        }

        TapHandler {
            onTapped: tile.tapped()
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        // The picture on the desktop now.
        Rectangle {
            objectName: "desktopMark"
            visible: tile.isDesktopPicture
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 6
            width: markRow.implicitWidth + 10
            height: markRow.implicitHeight + 4
            radius: height / 2
            // Nearly opaque: the mark is read on any picture.
            color: colors.bar

            Row {
                id: markRow
                anchors.centerIn: parent
                spacing: 3

                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    size: TextStyles.caption2Symbol
                    tint: colors.green
                }
                Label {
                    text: "On desktop"
                    font.pointSize: TextStyles.caption2
                    color: tile.palette.windowText
                    Accessible.ignored: true
                }
            }
        }

        // The keyboard focus.
        FocusRing {
            shown: pictureArea.activeFocus
            targetRadius: tile.radius
        }

        Item {
            id: actionBar
            objectName: "actionBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: actions.implicitHeight + 16
            opacity: tile.hovering || tile.hasFocusInside ? 1 : 0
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
                    id: applyButton
                    objectName: "applyButton"
                    // Only while the bar shows (Qt 6.4 keeps hidden items in the tree).
                    Accessible.ignored: !actionBar.visible
                    text: "Apply"
                    font.pointSize: TextStyles.caption
                    padding: 4
                    leftPadding: 10
                    rightPadding: 10
                    focusPolicy: tile.current ? Qt.StrongFocus : Qt.NoFocus
                    Accessible.description: "Makes it the desktop picture"
                    onClicked: tile.applied()
                }
                Button {
                    id: trashButton
                    objectName: "trashButton"
                    // Only while the bar shows (Qt 6.4 keeps hidden items in the tree).
                    Accessible.ignored: !actionBar.visible
                    implicitWidth: implicitHeight + 8
                    padding: 4
                    icon.source: "image://symbol/trash"
                    icon.color: colors.red
                    icon.width: TextStyles.captionSymbol
                    icon.height: TextStyles.captionSymbol
                    display: AbstractButton.IconOnly
                    focusPolicy: tile.current ? Qt.StrongFocus : Qt.NoFocus
                    Accessible.name: "Move to Trash"
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: "Move to Trash"
                    ToolTip.delay: 500
                    // Qt 6.4 reports a screen reader's press done without clicking.
                    Accessible.onPressAction: if (enabled) clicked()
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
        // One line's height even when empty, so the tile keeps its layout.
        height: TextStyles.captionMetrics.height
        text: tile.timestamp
        font.pointSize: TextStyles.caption
        color: colors.secondaryText
        Accessible.ignored: true
    }
}
