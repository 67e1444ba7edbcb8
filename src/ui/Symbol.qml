// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick

// A symbol by name ("trash", "clock", ...), from the icon theme or the shipped fallback. With a
// colour it is drawn in that colour, like the text beside it. Its source size is in logical
// pixels: Qt asks the provider for that times the screen's pixel ratio and keeps the implicit
// size logical, so it stays crisp and the same size at any scale.
Image {
    id: symbol

    required property string name
    property color tint: "transparent"
    property real size: TextStyles.bodySymbol

    width: size
    height: size
    sourceSize.width: Math.ceil(size)
    sourceSize.height: Math.ceil(size)
    source: "image://symbol/" + name + (tint.a > 0 ? "?color=" + encodeURIComponent(tint.toString()) : "")
    fillMode: Image.PreserveAspectFit
    // Decoration: the text beside it says what it means.
    Accessible.ignored: true
}
