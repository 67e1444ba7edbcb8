pragma ComponentBehavior: Bound
import QtQuick

// Colours that stay readable on light and dark palettes.
QtObject {
    required property var palette

    readonly property bool dark: palette.window.hslLightness < 0.5
    readonly property color orange: dark ? "#ffb340" : "#b85a00"
    readonly property color green: dark ? "#5ed27a" : "#1b7f37"
    readonly property color red: dark ? "#ff6961" : "#c4291c"
    readonly property color secondaryText: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.64)
    readonly property color tertiaryText: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.46)
    readonly property color quaternaryFill: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.1)
    readonly property color separator: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.16)
    // The bars' material: the window colour, a little see-through.
    readonly property color bar: Qt.rgba(palette.window.r, palette.window.g, palette.window.b, 0.92)
    readonly property color thinMaterial: Qt.rgba(palette.window.r, palette.window.g, palette.window.b, 0.6)
}
