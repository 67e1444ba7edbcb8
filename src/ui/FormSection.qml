// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// A section of a grouped form: a header, the rows in a rounded box, and a footer.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias rows: box.data

    spacing: 4

    SemanticColors {
        id: colors
        palette: headerLabel.palette
    }

    Label {
        id: headerLabel
        text: section.header
        font.pointSize: TextStyles.subheadline
        font.weight: Font.Medium
        color: colors.secondaryText
        Accessible.role: Accessible.Heading
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 16
        implicitWidth: box.implicitWidth + 16
        radius: 8
        color: section.palette.base
        border.color: colors.separator

        ColumnLayout {
            id: box
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6
        }
    }

    Label {
        id: footerLabel
        objectName: "footer"
        visible: section.footer !== ""
        Layout.fillWidth: true
        // As wide as its widest line: a wrapping label's own implicit width is not.
        Layout.preferredWidth: {
            let widest = 0
            for (const line of section.footer.split("\n"))
                widest = Math.max(widest, footerMetrics.advanceWidth(line))
            return Math.ceil(widest) + 1
        }
        text: section.footer
        wrapMode: Text.WordWrap
        font.pointSize: TextStyles.caption
        color: colors.secondaryText

        FontMetrics {
            id: footerMetrics
            font: footerLabel.font
        }
    }
}
