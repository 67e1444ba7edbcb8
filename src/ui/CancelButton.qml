// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmorra

// Calls off the runs under way: shown beside the generate button while one is.
Button {
    id: button

    required property WallpaperManager manager

    objectName: "cancelButton"
    visible: manager.isLoading
    text: "Cancel"
    font.pointSize: TextStyles.body
    Accessible.description: "Stops the picture being made; nothing is stored or set"
    Accessible.ignored: !visible
    // Qt 6.4 reports a screen reader's press done without clicking.
    Accessible.onPressAction: if (enabled) clicked()
    onClicked: manager.cancelGeneration()

    FocusRing {}
}
