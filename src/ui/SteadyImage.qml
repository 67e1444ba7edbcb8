// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick

// An image that keeps what it shows until the next source or size has loaded, so that a resize
// never blanks it: two images take turns, the one shown and the one loading. Decoded off the UI
// thread, never cached by Qt (the provider has a cache of its own).
Item {
    id: steady

    property string source: ""
    property size sourceSize
    // The status of what shows.
    readonly property int status: shown ? shown.status : Image.Null

    property Image shown: null

    function load() {
        const next = shown === first ? second : first
        next.source = ""
        next.sourceSize = steady.sourceSize
        next.source = steady.source
    }
    function settle(image: Image) {
        if (image !== shown && (image.status === Image.Ready || image.status === Image.Error))
            shown = image
    }

    // Once for changes that come together (a new tile's source and size, a resize's width).
    onSourceChanged: pending.restart()
    onSourceSizeChanged: pending.restart()
    Component.onCompleted: pending.restart()

    Timer {
        id: pending
        interval: 0
        onTriggered: steady.load()
    }

    Image {
        id: first
        anchors.fill: parent
        asynchronous: true
        cache: false
        visible: steady.shown === first
        onStatusChanged: steady.settle(first)
    }
    Image {
        id: second
        anchors.fill: parent
        asynchronous: true
        cache: false
        visible: steady.shown === second
        onStatusChanged: steady.settle(second)
    }
}
