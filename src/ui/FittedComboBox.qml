// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A pop-up button as wide as its widest choice and as tall as its font's lines. Fusion's takes
// neither from its text (its text field reports no implicit size), so a large desktop font cut
// the choices at the sides and their descenders at the bottom.
ComboBox {
    id: box

    // What the choices show, where that is not the model's own text (values put through a
    // formatter); empty when it is.
    property list<string> shownTexts
    readonly property real widestShown: {
        let widest = lineMetrics.advanceWidth(box.displayText)
        if (box.shownTexts.length > 0) {
            for (const text of box.shownTexts)
                widest = Math.max(widest, lineMetrics.advanceWidth(text))
        } else {
            for (let i = 0; i < box.count; ++i)
                widest = Math.max(widest, lineMetrics.advanceWidth(box.textAt(i)))
        }
        return Math.ceil(widest)
    }

    // What the text needs: the text field's own margins and the arrow come on top of it. (Not
    // the paddings: they take the arrow in only after the first layout, which then keeps the
    // narrower width.)
    readonly property real fittedWidth: widestShown + 8 + 2 * padding + spacing + (indicator ? indicator.width : 0)

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, fittedWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             Math.ceil(lineMetrics.height) + 8 + topPadding + bottomPadding)

    FontMetrics {
        id: lineMetrics
        font: box.font
    }
}
