pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// The title of a sidebar block.
Label {
    id: title

    SemanticColors {
        id: colors
        palette: title.palette
    }

    font.pixelSize: 12
    font.weight: Font.Medium
    color: colors.secondaryText
}
