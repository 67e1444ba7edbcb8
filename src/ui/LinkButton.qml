// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmorra

// A web address as a small flat button in the link colour; opened by the desktop's URL handler.
ToolButton {
    id: link

    required property url url

    flat: true
    padding: 2
    leftPadding: 4
    rightPadding: 4
    font.pointSize: TextStyles.caption
    contentItem: Label {
        text: link.text
        font: link.font
        color: link.palette.link
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    ToolTip.visible: hovered || visualFocus
    ToolTip.text: String(link.url)
    ToolTip.delay: 500
    // Qt 6.4 reports a screen reader's press done without clicking.
    Accessible.onPressAction: if (enabled) clicked()
    onClicked: Qt.openUrlExternally(link.url)

    FocusRing {}
}
