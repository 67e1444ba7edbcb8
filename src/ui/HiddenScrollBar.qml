// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A view's vertical scroll bar, shown whenever the content is larger than the view. Fusion's
// shows its handle only while scrolling, so content below the fold gave no sign of itself. Qt
// 6.4 keeps hidden items in the accessible tree; this one leaves it while hidden.
ScrollBar {
    id: bar

    policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    visible: policy !== ScrollBar.AlwaysOff && size < 1.0
    Accessible.ignored: !bar.visible

    // A handle in the text colour, seen against the window in light and dark.
    contentItem: Rectangle {
        implicitWidth: bar.interactive ? 6 : 2
        implicitHeight: bar.interactive ? 6 : 2
        radius: width / 2
        color: Qt.rgba(bar.palette.windowText.r, bar.palette.windowText.g, bar.palette.windowText.b,
                       bar.pressed ? 0.7 : bar.hovered ? 0.6 : 0.5)
    }
}
