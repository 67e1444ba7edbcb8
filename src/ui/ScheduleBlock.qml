// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmorra

// The auto-generation switch, the interval and the next fire time.
ColumnLayout {
    id: schedule

    required property WallpaperManager manager
    readonly property bool hasNextFire: !isNaN(manager.nextFireDate.getTime())

    spacing: 10

    SemanticColors {
        id: colors
        palette: autoSwitch.palette
    }

    SectionTitle {
        text: "Schedule"
    }

    Switch {
        id: autoSwitch
        FocusRing {}
        objectName: "autoSwitch"
        text: "Auto-generate"
        checked: schedule.manager.autoEnabled
        onToggled: schedule.manager.autoEnabled = checked
    }

    // Built only while auto-generation is on: a hidden pop-up's text field would stay in Qt
    // 6.4's accessible tree.
    Repeater {
        model: schedule.manager.autoEnabled ? 1 : 0

        RowLayout {
            objectName: "intervalRow"
            spacing: 8

            Label {
                text: "Every"
                color: colors.secondaryText
            }

            FittedComboBox {
                id: intervalPicker
                FocusRing {}
                objectName: "intervalPicker"
                // 110 wide, or as wide as a larger font needs.
                Layout.preferredWidth: Math.max(110, fittedWidth)
                Accessible.name: "Every"
                Accessible.description: "How often a new picture is made"
                model: schedule.manager.intervalOptions
                shownTexts: {
                    const texts = []
                    for (const minutes of schedule.manager.intervalOptions)
                        texts.push(TimeText.formatInterval(minutes))
                    return texts
                }
                // A stored interval outside the options shows no choice.
                // Qt 6.4's qmllint knows no qint64 property.
                // qmllint disable type
                currentIndex: schedule.manager.intervalOptions.indexOf(Number(schedule.manager.intervalMinutes))
                // qmllint enable type
                displayText: currentIndex >= 0 ? TimeText.formatInterval(schedule.manager.intervalOptions[currentIndex]) : ""
                onActivated: index => schedule.manager.intervalMinutes = schedule.manager.intervalOptions[index]

                delegate: ItemDelegate {
                    required property int modelData
                    required property int index
                    width: intervalPicker.width
                    text: TimeText.formatInterval(modelData)
                    highlighted: intervalPicker.highlightedIndex === index
                }
            }
        }
    }

    RowLayout {
        objectName: "nextFireRow"
        visible: schedule.manager.autoEnabled && schedule.hasNextFire
        spacing: 4

        Symbol {
            name: "clock"
            size: TextStyles.captionSymbol
            tint: colors.secondaryText
        }
        Label {
            objectName: "nextFireLabel"
            Accessible.ignored: !visible
            text: schedule.hasNextFire ? "Next: " + TimeText.shortTime(schedule.manager.nextFireDate) : ""
            font.pointSize: TextStyles.caption
            color: colors.secondaryText
        }
    }
}
