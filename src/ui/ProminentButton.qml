// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmorra

// A filled button in the accent colour, for the main action of a place.
Button {
    id: button

    property color textColor: enabled ? palette.highlightedText : palette.placeholderText
    // The accent, deepened where the desktop's is too light for its text to be read on it.
    readonly property color fill: colors.fillBehind(palette.highlight, palette.highlightedText)
    readonly property SemanticColors colors: SemanticColors {
        palette: button.palette
    }

    // A screen reader's "press" clicks it: Qt 6.4 reports the action done but does not click.
    Accessible.onPressAction: {
        if (button.enabled)
            button.clicked()
    }

    contentItem: Label {
        text: button.text
        font: button.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 28
        radius: 5
        color: !button.enabled ? Qt.rgba(button.palette.windowText.r, button.palette.windowText.g, button.palette.windowText.b, 0.12)
             : button.down ? Qt.darker(button.fill, 1.2)
             : button.hovered ? button.colors.fillBehind(Qt.lighter(button.fill, 1.1), button.palette.highlightedText) : button.fill

        // The keyboard focus, outside the fill.
        FocusRing {
            shown: button.visualFocus
            targetRadius: 5
        }
    }
}
