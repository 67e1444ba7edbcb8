// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls

// The keyboard focus around a control: a 2-point ring just outside it, shown while the focus came
// from the keyboard. It takes the accent colour where that stands out 3:1 from the window and the
// fields, and the text colour otherwise, so it shows in light, dark and any desktop scheme.
Rectangle {
    id: ring

    // The control it rings; its parent unless said otherwise.
    property Item target: parent
    // Whether it shows: by default while the target has the focus from the keyboard.
    // (Read by name: the target may be any control; Qt 6.4's qmllint knows it only as an Item.)
    property bool shown: ring.target !== null && ring.target.activeFocus && ring.target["visualFocus"] === true // qmllint disable
    property real targetRadius: 4
    // How far outside the target it is drawn; negative draws it inside (where neighbours would
    // cover it).
    property real outset: 3
    readonly property color ringColor: Math.min(contrast(palette.highlight, palette.window), contrast(palette.highlight, palette.base)) >= 3 ? palette.highlight : palette.windowText

    // WCAG's contrast ratio of two colours.
    function luminance(c: color): real {
        const channel = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }
    function contrast(a: color, b: color): real {
        const la = luminance(a), lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    objectName: "focusRing"
    x: (target && target !== parent ? target.x : 0) - outset
    y: (target && target !== parent ? target.y : 0) - outset
    width: (target ? target.width : 0) + 2 * outset
    height: (target ? target.height : 0) + 2 * outset
    radius: Math.max(0, targetRadius + outset)
    color: "transparent"
    border.width: 2
    border.color: ringColor
    visible: shown
    z: 100
}
