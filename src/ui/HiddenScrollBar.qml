pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A view's vertical scroll bar that screen readers meet only while it shows. Qt 6.4 keeps
// hidden items in the accessible tree; this one leaves it while hidden.
ScrollBar {
    id: bar

    Accessible.ignored: !bar.visible
}
