// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// A stored picture full size over the whole window. It shows only once the file decodes; a click
// anywhere closes it, and no key does. While it shows it holds the keyboard focus, so no key
// reaches the controls it covers; Tab moves among its own buttons.
FocusScope {
    id: overlay

    required property WallpaperManager manager
    required property url url
    // Kept while fading out, so the picture stays until the overlay is gone.
    property url shownUrl: ""
    readonly property bool shown: String(url) !== "" && picture.status === Image.Ready

    signal closeRequested

    objectName: "previewOverlay"
    opacity: shown ? 1 : 0
    visible: opacity > 0

    // Read from the file afresh each time it opens: the same source again would not reload, and a
    // file that failed once would stay failed.
    onUrlChanged: {
        if (String(url) === "")
            return
        shownUrl = ""
        shownUrl = url
    }
    onVisibleChanged: {
        if (!visible && String(url) === "")
            shownUrl = ""
    }
    onShownChanged: {
        if (shown)
            overlay.forceActiveFocus(Qt.PopupFocusReason)
    }

    Behavior on opacity {
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    // Every key stops here: none reaches the window beneath.
    Keys.onPressed: event => event.accepted = true
    Keys.onReleased: event => event.accepted = true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.85)
    }

    // Decoded off the UI thread, no larger than the window shows it, palette pictures in their
    // colours.
    Image {
        id: picture
        objectName: "previewImage"
        anchors.fill: parent
        anchors.margins: 32
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
        source: String(overlay.shownUrl) === "" ? "" : "image://picture/0/" + encodeURIComponent(String(overlay.shownUrl))
        sourceSize.width: Math.round(overlay.width * Screen.devicePixelRatio)
        sourceSize.height: Math.round(overlay.height * Screen.devicePixelRatio)
        Accessible.role: Accessible.Graphic
        Accessible.name: "Picture"
        Accessible.ignored: !overlay.visible
        onStatusChanged: {
            // An unreadable file opens nothing.
            if (status === Image.Error && String(overlay.url) !== "") {
                overlay.shownUrl = ""
                overlay.closeRequested()
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: overlay.visible
        onClicked: overlay.closeRequested()
    }

    // The buttons exist only while the overlay shows: Qt 6.4 would keep hidden ones in the
    // accessible tree. (A Repeater: its Loader refuses this file's bound components.) Tab
    // cycles among them and never leaves the overlay.
    Repeater {
        model: overlay.visible ? 1 : 0
        onItemAdded: (index, item) => item.forceActiveFocus(Qt.PopupFocusReason)

        FocusScope {
            id: controls

            width: overlay.width
            height: overlay.height
            focus: true
            Keys.onTabPressed: controls.cycle(1)
            Keys.onBacktabPressed: controls.cycle(-1)
            // The keyboard starts on the harmless "Close", with its focus shown.
            onActiveFocusChanged: {
                if (activeFocus && !closeButton.activeFocus && !applyButton.activeFocus && !closeTextButton.visualFocus)
                    closeTextButton.forceActiveFocus(Qt.TabFocusReason)
            }

            function cycle(step: int) {
                const order = [closeButton, applyButton, closeTextButton]
                let at = -1
                for (let i = 0; i < order.length; ++i) {
                    if (order[i].activeFocus)
                        at = i
                }
                const next = at < 0 ? (step > 0 ? 0 : order.length - 1) : (at + step + order.length) % order.length
                order[next].forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            }

            ToolButton {
                id: closeButton
                objectName: "previewCloseButton"
                Accessible.onPressAction: if (enabled) clicked()
                // Before the button's own Tab handling, which would leave the overlay.
                Keys.onTabPressed: controls.cycle(1)
                Keys.onBacktabPressed: controls.cycle(-1)
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 16
                flat: true
                icon.source: "image://symbol/xmark.circle.fill"
                icon.color: Qt.rgba(1, 1, 1, 0.7)
                icon.width: TextStyles.title * 2
                icon.height: TextStyles.title * 2
                display: AbstractButton.IconOnly
                Accessible.name: "Close preview"
                ToolTip.visible: hovered || visualFocus
                ToolTip.text: "Close preview"
                ToolTip.delay: 500
                background: Rectangle {
                    radius: height / 2
                    color: "transparent"
                    border.width: 2
                    border.color: "white"
                    visible: closeButton.visualFocus
                }
                onClicked: overlay.closeRequested()
            }

            RowLayout {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                spacing: 12

                ProminentButton {
                    id: applyButton
                    objectName: "previewApplyButton"
                // Before the button's own Tab handling, which would leave the overlay.
                Keys.onTabPressed: controls.cycle(1)
                Keys.onBacktabPressed: controls.cycle(-1)
                    text: "Set as Wallpaper"
                    font.pointSize: TextStyles.body
                    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
                    palette.windowText: "white"
                    onClicked: {
                        overlay.manager.setWallpaper(overlay.url)
                        overlay.closeRequested()
                    }
                }
                Button {
                    id: closeTextButton
                    FocusRing {}
                    objectName: "previewCloseTextButton"
                    Accessible.onPressAction: if (enabled) clicked()
                // Before the button's own Tab handling, which would leave the overlay.
                Keys.onTabPressed: controls.cycle(1)
                Keys.onBacktabPressed: controls.cycle(-1)
                    text: "Close"
                    font.pointSize: TextStyles.body
                    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)
                    onClicked: overlay.closeRequested()
                }
            }
        }
    }
}
