// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The stored pictures, or an invitation to make the first, above the status bar.
ColumnLayout {
    id: gallery

    required property WallpaperManager manager
    readonly property bool isEmpty: manager.historyModel.count === 0
    // When the last pointer delete happened: a second click of a double click must not land on
    // the next tile, which slides under the pointer.
    property real lastDelete: 0

    signal previewRequested(url url)

    spacing: 0

    function deletePicture(url: url) {
        const now = Date.now()
        // Qt 6.4's type description of Qt.styleHints is empty.
        const doubleClick = Qt.styleHints.mouseDoubleClickInterval // qmllint disable
        if (now - lastDelete < doubleClick)
            return
        lastDelete = now
        const hadFocus = grid.activeFocus
        trash.moveToTrash(url)
        if (hadFocus)
            Qt.callLater(gallery.focusCurrentTile)
    }

    function focusCurrentTile() {
        const current = grid.currentItem as HistoryTile
        if (current)
            current.focusPicture()
    }

    function moveFrom(key: int) {
        if (key === Qt.Key_Left)
            grid.moveCurrentIndexLeft()
        else if (key === Qt.Key_Right)
            grid.moveCurrentIndexRight()
        else if (key === Qt.Key_Up)
            grid.moveCurrentIndexUp()
        else if (key === Qt.Key_Down)
            grid.moveCurrentIndexDown()
        grid.positionViewAtIndex(grid.currentIndex, GridView.Contain)
        focusCurrentTile()
    }

    GalleryTrash {
        id: trash
        manager: gallery.manager
        // The keyboard goes to the picture put back.
        onRestored: (name, url) => {
            const urls = gallery.manager.history
            for (let row = 0; row < urls.length; ++row) {
                if (String(urls[row]) !== String(url))
                    continue
                grid.currentIndex = row
                grid.positionViewAtIndex(row, GridView.Contain)
                Qt.callLater(gallery.focusCurrentTile)
                return
            }
        }
    }

    SemanticColors {
        id: colors
        palette: emptyTitle.palette
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        // Scrolls where a large font and the notices leave it less height than it needs.
        Flickable {
            anchors.fill: parent
            visible: gallery.isEmpty
            contentWidth: width
            contentHeight: Math.max(height, emptyState.implicitHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: HiddenScrollBar {}

            ColumnLayout {
                id: emptyState
                objectName: "emptyState"
                anchors.centerIn: parent
                spacing: 12

                Symbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: "photo.on.rectangle.angled"
                    size: TextStyles.largeSymbol
                    tint: colors.secondaryText
                }
                Label {
                    id: emptyTitle
                    Accessible.ignored: !visible
                    Layout.alignment: Qt.AlignHCenter
                    text: "No wallpapers yet"
                    font.pointSize: TextStyles.title3
                    color: colors.secondaryText
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: "Generate your first wallpaper\nusing the sidebar controls."
                    Accessible.ignored: !visible
                    font.pointSize: TextStyles.callout
                    color: colors.tertiaryText
                }
            }
        }

        GridView {
            id: grid
            objectName: "galleryGrid"

            // Columns at least 220 wide with 20 between; each cell carries its share of the gap.
            readonly property int spacing: 20
            readonly property int columns: Math.max(1, Math.floor(width / (220 + spacing)))

            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24 - spacing
            topMargin: 24
            bottomMargin: 24 - spacing
            visible: !gallery.isEmpty
            Accessible.role: Accessible.List
            Accessible.name: "Pictures"
            Accessible.ignored: !visible
            clip: true
            reuseItems: true
            cellWidth: width / columns
            cellHeight: 130 + 6 + TextStyles.captionMetrics.height + spacing
            boundsBehavior: Flickable.StopAtBounds
            model: gallery.manager.historyModel
            ScrollBar.vertical: HiddenScrollBar {}
            // The first Tab stop is the newest picture, also after new ones came in on top,
            // unless the keyboard is among the tiles.
            onCountChanged: {
                if (!activeFocus)
                    currentIndex = 0
            }

            readonly property FocusScroller focusScroller: FocusScroller {
                flickable: grid
            }

            delegate: HistoryTile {
                id: delegateTile
                objectName: "historyTile"
                required property int index
                width: grid.cellWidth - grid.spacing
                current: GridView.isCurrentItem
                isDesktopPicture: String(url) === String(gallery.manager.desktopPicture)
                onTapped: {
                    grid.currentIndex = delegateTile.index
                    gallery.previewRequested(url)
                }
                onApplied: gallery.manager.setWallpaper(url)
                onDeleted: {
                    grid.currentIndex = delegateTile.index
                    gallery.deletePicture(url)
                }
                onMoveRequested: key => gallery.moveFrom(key)
                onActiveFocusChanged: {
                    if (activeFocus)
                        grid.currentIndex = delegateTile.index
                }
            }
        }

        TrashNotice {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            trash: trash
        }
    }

    ModelNoticeBar {
        Layout.fillWidth: true
        visible: gallery.manager.modelNotice !== ""
        text: gallery.manager.modelNotice
        actionLabel: gallery.manager.modelNoticeActionLabel
        onActionTriggered: gallery.manager.takeModelNoticeAction()
    }

    StatusBar {
        Layout.fillWidth: true
        visible: gallery.manager.status !== "" || gallery.manager.statusDetail !== ""
        text: gallery.manager.status
        isError: gallery.manager.isError
        inProgress: gallery.manager.isLoading
        detail: gallery.manager.statusDetail
        actionLabel: gallery.manager.statusActionLabel
        onActionTriggered: gallery.manager.takeStatusAction()
    }
}
