// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T

// Keeps the keyboard focus in sight inside a scrolling area: whenever the window's focus moves
// to an item inside `flickable`, the area scrolls just enough to show it whole (its top, when it
// is taller than the area). Tab then never lands on a control below the fold.
QtObject {
    id: scroller

    required property Flickable flickable
    // Room left above and below the focused item.
    property real margin: 8

    function within(item: Item, ancestor: Item): bool {
        for (let p = item.parent; p; p = p.parent) {
            if (p === ancestor)
                return true
        }
        return false
    }

    function reveal(target: Item) {
        const area = scroller.flickable
        if (!target || !area || !area.visible || area.height <= 0)
            return
        if (!scroller.within(target, area.contentItem))
            return
        // A control the pointer pressed stays where it is: moving it under the pointer before the
        // release would lose the click. (Controls say how their focus came; other items do not.)
        const control = target as T.Control
        if (control && !control.visualFocus)
            return
        // A list or grid places its current item itself: its content height is an estimate that
        // changes as it scrolls, so a position worked out here would miss.
        const view = area as GridView
        if (view && view.currentItem && (target === view.currentItem || scroller.within(target, view.currentItem))) {
            view.positionViewAtIndex(view.currentIndex, GridView.Contain)
            return
        }
        // What shows of the target: an ancestor that clips (a nested scrolling area) cuts it.
        let box = target.mapToItem(area.contentItem, 0, 0, target.width, target.height)
        let top = box.y, bottom = box.y + box.height
        for (let p = target.parent; p && p !== area.contentItem; p = p.parent) {
            if (!p.clip)
                continue
            const cut = p.mapToItem(area.contentItem, 0, 0, p.width, p.height)
            top = Math.max(top, cut.y)
            bottom = Math.min(bottom, cut.y + cut.height)
        }
        if (bottom < top)
            bottom = top
        const first = area.originY - area.topMargin
        const last = Math.max(first, area.originY + area.contentHeight + area.bottomMargin - area.height)
        let y = area.contentY
        if (bottom - top + 2 * scroller.margin > area.height || top - scroller.margin < y)
            y = top - scroller.margin
        else if (bottom + scroller.margin > y + area.height)
            y = bottom + scroller.margin - area.height
        y = Math.min(Math.max(y, first), last)
        if (y !== area.contentY)
            area.contentY = y
    }

    readonly property Connections watcher: Connections {
        target: scroller.flickable ? scroller.flickable.Window.window : null
        function onActiveFocusItemChanged() {
            const window = scroller.flickable.Window.window
            // After the layout pass, so a control that grows as it takes the focus is seen whole.
            Qt.callLater(scroller.reveal, window ? window.activeFocusItem : null) // qmllint disable
        }
    }
}
