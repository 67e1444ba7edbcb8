// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velmorra

// The title of a sidebar block.
Label {
    id: title

    SemanticColors {
        id: colors
        palette: title.palette
    }

    font.pointSize: TextStyles.subheadline
    font.weight: Font.Medium
    color: colors.secondaryText
    Accessible.role: Accessible.Heading
}
