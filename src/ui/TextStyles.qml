// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma Singleton
import QtQuick

// Text styles as sizes relative to the desktop's font, so a larger system font enlarges them all.
// Symbols beside a text take its height (`...Symbol`), in logical pixels.
QtObject {
    id: styles

    // Qt 6.4's type description of Qt.application lacks its font.
    readonly property font base: Qt.application.font // qmllint disable
    readonly property real body: base.pointSize > 0 ? base.pointSize : base.pixelSize * 0.75
    readonly property real callout: body * 0.94
    readonly property real subheadline: body * 0.9
    readonly property real caption: body * 0.85
    readonly property real caption2: body * 0.78
    readonly property real title3: body * 1.3
    readonly property real title: body * 1.7

    readonly property FontMetrics bodyMetrics: FontMetrics {
        font.pointSize: styles.body
    }
    readonly property FontMetrics captionMetrics: FontMetrics {
        font.pointSize: styles.caption
    }
    readonly property FontMetrics caption2Metrics: FontMetrics {
        font.pointSize: styles.caption2
    }

    readonly property real bodySymbol: Math.round(bodyMetrics.ascent)
    readonly property real captionSymbol: Math.round(captionMetrics.ascent)
    readonly property real caption2Symbol: Math.round(caption2Metrics.ascent)
    // The empty gallery's picture: 48 at a 10-point desktop font.
    readonly property real largeSymbol: Math.round(body * 4.8)
}
