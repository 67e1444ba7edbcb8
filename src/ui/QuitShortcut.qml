import QtQuick

// A quit request from inside: the shell's quit rules close the windows and keep the tray.
Shortcut {
    sequences: [StandardKey.Quit] // qmllint disable unqualified
    onActivated: Qt.quit()
}
