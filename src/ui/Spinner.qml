// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmorra

// A small turning spinner beside a text, in the text's colour. The style's own padding would
// leave a dot of it at this size.
BusyIndicator {
    id: spinner

    property real size: TextStyles.bodySymbol
    property color color: palette.windowText

    padding: 0
    implicitWidth: size
    implicitHeight: size
    palette.text: color
    Accessible.name: "Working"
}
