// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick

// A quit request from inside: the shell's quit rules close the windows and keep the tray.
Shortcut {
    // Qt 6.4's type descriptions lack the StandardKey enumeration.
    sequences: [StandardKey.Quit] // qmllint disable unqualified
    onActivated: Qt.quit()
}
