// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velmorra

Item {
    id: root

    required property WallpaperManager manager
    // The picture shown full size; empty means no preview.
    property url previewURL: ""
    // Where the keyboard focus goes back to when the preview closes.
    property Item focusBeforePreview: null
    // Where the window's main menu button sits, in the sidebar's top corner.
    readonly property real sidebarWidth: sidebar.width

    objectName: "contentView"

    function focusPrompt() {
        sidebar.focusPrompt()
    }

    SemanticColors {
        id: colors
        palette: root.palette
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            id: sidebar
            Layout.preferredWidth: sidebar.neededWidth
            Layout.fillHeight: true
            manager: root.manager
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: colors.separator
        }

        GalleryColumn {
            Layout.fillWidth: true
            Layout.fillHeight: true
            manager: root.manager
            onPreviewRequested: url => {
                root.focusBeforePreview = root.Window.activeFocusItem
                root.previewURL = url
            }
        }
    }

    PreviewOverlay {
        anchors.fill: parent
        manager: root.manager
        url: root.previewURL
        onCloseRequested: {
            root.previewURL = ""
            if (root.focusBeforePreview)
                root.focusBeforePreview.forceActiveFocus(Qt.OtherFocusReason)
            root.focusBeforePreview = null
        }
    }
}
