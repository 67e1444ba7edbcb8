// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick

// Colours that stay readable on light and dark palettes: the coloured and dimmed texts are
// worked out against the palette's own backgrounds (the window and the fields' base) so that
// they stand at least 4.5:1 from both, whatever the desktop's colour scheme.
QtObject {
    id: colors

    required property var palette

    readonly property bool dark: palette.window.hslLightness < 0.5
    readonly property color orange: readable(dark ? "#ffb340" : "#b85a00")
    readonly property color green: readable(dark ? "#5ed27a" : "#1b7f37")
    readonly property color red: readable(dark ? "#ff6961" : "#c4291c")
    readonly property color secondaryText: dimmed(0.64)
    readonly property color tertiaryText: dimmed(0.46)
    readonly property color quaternaryFill: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.1)
    readonly property color separator: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.16)
    // The bars' material: the window colour, a little see-through.
    readonly property color bar: Qt.rgba(palette.window.r, palette.window.g, palette.window.b, 0.92)
    readonly property color thinMaterial: Qt.rgba(palette.window.r, palette.window.g, palette.window.b, 0.6)

    // 4.5:1 is the least for small text; the rest is room for anti-aliasing, which draws thin
    // stems a little fainter than their colour.
    readonly property real wanted: 4.9

    // WCAG's relative luminance and contrast ratio.
    function luminance(c: color): real {
        const channel = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }
    function contrast(a: color, b: color): real {
        const la = luminance(a) + 0.05, lb = luminance(b) + 0.05
        return Math.max(la, lb) / Math.min(la, lb)
    }
    // A translucent colour as drawn on an opaque one.
    function over(c: color, under: color): color {
        return Qt.rgba(c.r * c.a + under.r * (1 - c.a), c.g * c.a + under.g * (1 - c.a), c.b * c.a + under.b * (1 - c.a), 1)
    }
    // The lowest contrast of `c` on the window and on the base.
    function leastContrast(c: color): real {
        return Math.min(contrast(over(c, palette.window), palette.window), contrast(over(c, palette.base), palette.base))
    }
    // The colour of the same hue, darker on light backgrounds and lighter on dark ones, step by
    // step until it stands out enough from both.
    function readable(given: color): color {
        // A colour from a string arrives as the string.
        const c = Qt.lighter(given, 1)
        const hue = Math.max(0, c.hslHue)
        let candidate = c
        let lightness = c.hslLightness
        for (let i = 0; i < 100 && leastContrast(candidate) < wanted; ++i) {
            lightness = dark ? Math.min(1, lightness + 0.01) : Math.max(0, lightness - 0.01)
            candidate = Qt.hsla(hue, c.hslSaturation, lightness, 1)
        }
        return candidate
    }
    // The text colour at `alpha`, or as much more opaque as it takes to stand out enough.
    function dimmed(alpha: real): color {
        const text = palette.windowText
        let a = alpha
        while (a < 1 && leastContrast(Qt.rgba(text.r, text.g, text.b, a)) < wanted)
            a = Math.min(1, a + 0.02)
        return Qt.rgba(text.r, text.g, text.b, a)
    }
    // A fill for `text` to stand on: `fill`, or darker (lighter, under dark text) until the text
    // stands out enough from it.
    function fillBehind(given: color, text: color): color {
        const fill = Qt.lighter(given, 1)
        const hue = Math.max(0, fill.hslHue)
        const lightText = luminance(text) > 0.18
        let candidate = fill
        let lightness = fill.hslLightness
        for (let i = 0; i < 100 && contrast(text, candidate) < wanted; ++i) {
            lightness = lightText ? Math.max(0, lightness - 0.01) : Math.min(1, lightness + 0.01)
            candidate = Qt.hsla(hue, fill.hslSaturation, lightness, 1)
        }
        return candidate
    }
}
