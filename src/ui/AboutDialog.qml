// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The app's name, its version, what it does, its licence and where it lives.
Dialog {
    id: dialog

    required property WallpaperApp shell

    objectName: "aboutDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 20
    title: "About Velmorra"
    footer: DialogButtonBox {
        Button {
            objectName: "dialogCloseButton"
            text: "Close"
            // Qt 6.4 reports a screen reader's press done without clicking.
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: dialog.close()

            FocusRing {}
        }
    }

    SemanticColors {
        id: colors
        palette: dialog.palette
    }

    ColumnLayout {
        spacing: 8

        Symbol {
            Layout.alignment: Qt.AlignHCenter
            name: "sparkles"
            size: TextStyles.largeSymbol
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Velmorra"
            font.pointSize: TextStyles.title3
            font.weight: Font.Medium
        }
        Label {
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            text: "Version " + dialog.shell.version
            color: colors.secondaryText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: TextStyles.bodyMetrics.averageCharacterWidth * 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Desktop pictures from a text prompt, made by hosted image services."
        }
        Label {
            objectName: "aboutLicence"
            Layout.alignment: Qt.AlignHCenter
            text: "Licence: " + dialog.shell.licence
            color: colors.secondaryText
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            LinkButton {
                objectName: "aboutLicenceLink"
                text: "GNU General Public License"
                url: dialog.shell.licenceUrl
            }
            LinkButton {
                objectName: "aboutHomepageLink"
                visible: String(dialog.shell.homepage) !== ""
                text: "Project home"
                url: dialog.shell.homepage
                Accessible.ignored: !visible
            }
        }
    }
}
