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

    signal previewRequested(url url)

    spacing: 0

    SemanticColors {
        id: colors
        palette: emptyTitle.palette
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            objectName: "emptyState"
            anchors.centerIn: parent
            visible: gallery.isEmpty
            spacing: 12

            Symbol {
                Layout.alignment: Qt.AlignHCenter
                name: "photo.on.rectangle.angled"
                size: 48
                tint: colors.secondaryText
            }
            Label {
                id: emptyTitle
                Layout.alignment: Qt.AlignHCenter
                text: "No wallpapers yet"
                font.pixelSize: 20
                color: colors.secondaryText
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                text: "Generate your first wallpaper\nusing the sidebar controls."
                font.pixelSize: 14
                color: colors.tertiaryText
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
            clip: true
            reuseItems: true
            cellWidth: width / columns
            cellHeight: 130 + 6 + 16 + spacing
            boundsBehavior: Flickable.StopAtBounds
            model: gallery.manager.historyModel
            ScrollBar.vertical: ScrollBar {}

            delegate: HistoryTile {
                objectName: "historyTile"
                width: grid.cellWidth - grid.spacing
                onTapped: gallery.previewRequested(url)
                onApplied: gallery.manager.setWallpaper(url)
                onDeleted: gallery.manager.deleteImage(url)
            }
        }
    }

    StatusBar {
        Layout.fillWidth: true
        visible: gallery.manager.status !== "" || gallery.manager.statusDetail !== ""
        text: gallery.manager.status
        isError: gallery.manager.isError
        detail: gallery.manager.statusDetail
    }
}
